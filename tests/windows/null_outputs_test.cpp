// The null output pointer cases against velmar3.dll itself, under Wine.
#include "tests/native/lib/null_outputs_test.cpp"
