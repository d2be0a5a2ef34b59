// The register and header kind cases against velmar3.dll itself, under Wine.
#include "tests/native/lib/bar_kinds_test.cpp"
