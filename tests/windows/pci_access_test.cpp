// The PCI configuration access cases against velmar3.dll itself: its kernel32 imports, not
// the native seam, carry the calls.
#include "tests/native/lib/pci_access_test.cpp"
