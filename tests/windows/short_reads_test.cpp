// The short configuration read cases against velmar3.dll itself, under Wine.
#include "tests/native/lib/short_reads_test.cpp"
