#include "setup/globals.h"
#include "velmar3.h"

// Not yet scanning: the neutral answer, an empty list.
extern "C" uint8_t VELMAR3_API Velmar3FindAdapter(uint32_t, char**, char** result) {
    setup::ResultText[0] = '{';
    setup::ResultText[1] = '}';
    setup::ResultText[2] = '\0';
    *result = setup::ResultText;
    return 1;
}
