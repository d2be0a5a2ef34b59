// The PHY query cases against velmar3.dll itself, under Wine.
#include "tests/native/lib/phy_query_test.cpp"
