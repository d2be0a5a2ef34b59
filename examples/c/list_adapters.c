/*
 * list_adapters.c - lists the Velmar-3 adapters of this machine with their PHY type codes.
 *
 * A configuration tool's use of velmar3.dll: load it, take the two typed exports, list the
 * PCI cards and ask for the PHY of each.  Plain C; build it with any Win32 C compiler, e.g.
 *
 *     i686-w64-mingw32-gcc -I include examples/c/list_adapters.c -o list_adapters.exe
 *
 * and run it where velmar3.dll (and the detection framework's netdtect.dll) can be found.
 */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "velmar3.h"

/* One record for every adapter function that can be present: 32 buses of 32 devices of 8
 * functions.  The listing is not told the size of the array. */
#define MAX_CARDS (32 * 32 * 8)
static PciCardRecord cards[MAX_CARDS];

static const char* PhyText(uint32_t code) {
    switch (code) {
        case VELMAR3_PHY_KIND1:
            return "PHY kind 1";
        case VELMAR3_PHY_KIND2:
            return "PHY kind 2";
        case VELMAR3_PHY_KIND3_REV10:
            return "PHY kind 3, controller revision 0x10";
        case VELMAR3_PHY_KIND3:
            return "PHY kind 3, other controller revision";
        case VELMAR3_PHY_MODEL_C220:
            return "fixed by model 0xC220";
        case VELMAR3_PHY_MODEL_C210:
            return "fixed by models 0xC210 and 0xC240";
        case VELMAR3_PHY_MODEL_C250:
            return "fixed by model 0xC250";
        case VELMAR3_PHY_KIND5_REV10:
            return "PHY kind 5, controller revision 0x10";
        case VELMAR3_PHY_KIND5:
            return "PHY kind 5, other controller revision";
        case VELMAR3_PHY_UNDETERMINED:
            return "undetermined";
        default:
            return "unknown code";
    }
}

static void PrintPlace(uint32_t bus, uint32_t slot) {
    printf("bus %lu, device %lu, function %lu", (unsigned long)bus, (unsigned long)(slot & 0x1F),
           (unsigned long)((slot >> 5) & 0x7));
}

static void PrintCard(Velmar3GetPhyPairs2Fn getPhyPairs, const PciCardRecord* card) {
    PhyPairResult phy;
    memset(&phy, 0, sizeof phy);
    /* One adapter, no backup; no named driver device to fall back on. */
    getPhyPairs("", card->Bus, VELMAR3_BUS_PCI, card->Slot, card->IoBase, 0, VELMAR3_BUS_NONE, 0, 0,
                &phy);

    printf("Adapter ");
    PrintPlace(card->Bus, card->Slot);
    printf("\n");
    printf("  model      %04lX:%04lX\n", (unsigned long)(card->Id >> 16),
           (unsigned long)(card->Id & 0xFFFF));
    printf("  I/O ports  0x%04lX-0x%04lX\n", (unsigned long)card->IoBase,
           (unsigned long)(card->IoBase + card->IoLength - 1));
    printf("  interrupt  %lu\n", (unsigned long)card->Interrupt);
    if (card->BridgeBus != 0xFFFFFFFFu) {
        printf("  bridge     ");
        PrintPlace(card->BridgeBus, card->BridgeSlot);
        printf("\n");
    }
    printf("  PHY type   %lu (%s)\n", (unsigned long)phy.PrimaryPhy, PhyText(phy.PrimaryPhy));
    printf("  revision   0x%02lX\n", (unsigned long)phy.PrimaryRevision);
}

int main(void) {
    HMODULE library;
    Velmar3FindPciCardsFn findPciCards;
    Velmar3GetPhyPairs2Fn getPhyPairs;
    uint32_t count = 0;
    uint32_t i;

    library = LoadLibraryA("velmar3.dll");
    if (library == NULL) {
        fprintf(stderr, "velmar3.dll cannot be loaded (error %lu)\n", GetLastError());
        return 1;
    }
    findPciCards = (Velmar3FindPciCardsFn)(void*)GetProcAddress(library, "Velmar3FindPciCards");
    getPhyPairs = (Velmar3GetPhyPairs2Fn)(void*)GetProcAddress(library, "Velmar3GetPhyPairs2");
    if (findPciCards == NULL || getPhyPairs == NULL) {
        fprintf(stderr, "velmar3.dll lacks Velmar3FindPciCards or Velmar3GetPhyPairs2\n");
        FreeLibrary(library);
        return 1;
    }

    findPciCards(&count, cards);
    if (count == 0) {
        printf("No Velmar-3 adapter found.\n");
    } else {
        printf("%lu Velmar-3 adapter%s found.\n", (unsigned long)count, count == 1 ? "" : "s");
    }
    for (i = 0; i < count; ++i) {
        printf("\n");
        PrintCard(getPhyPairs, &cards[i]);
    }

    FreeLibrary(library);
    return 0;
}
