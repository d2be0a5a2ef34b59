// Shows the library's IDD_OPTIONS dialog the way the network setup does and checks what
// came up: the window class, the caption, and each of the thirteen controls with its id,
// class, style and place in dialog units.
//
//   options_dialog.exe [--dll PATH] [--hold STOPFILE]
//
// With --hold the dialog stays up after the checks until STOPFILE exists (at most a
// minute), and a line "ready LEFT TOP RIGHT BOTTOM" gives its screen rectangle, so that a
// screenshot can be taken of it.  Exit status 0 when every check passed, 1 otherwise.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum Class { kButton, kStatic, kComboBox, kEdit };
const char* const kClassNames[] = {"Button", "Static", "ComboBox", "Edit"};

struct Control {
    int id;
    Class cls;
    const char* text;  // as the template carries it
    DWORD style;       // as the template carries it
    int x, y, cx, cy;  // dialog units
};

// In creation order, which is the order of the dialog's child windows.
const Control kControls[] = {
    {403, kButton, "@Continue", 0x50030001, 46, 174, 50, 14},
    {434, kStatic, "@Combo1Label", 0x50020002, 34, 91, 95, 8},
    {481, kComboBox, "", 0x50210203, 139, 89, 91, 48},
    {435, kStatic, "@Combo2Label", 0x50020002, 34, 105, 95, 8},
    {482, kComboBox, "", 0x50210203, 139, 103, 91, 48},
    {436, kStatic, "@Combo3Label", 0x50020002, 34, 119, 95, 8},
    {483, kComboBox, "", 0x50210203, 139, 117, 91, 48},
    {581, kEdit, "", 0x50810080, 90, 146, 80, 13},
    {424, kButton, "@Exit", 0x50030000, 178, 174, 50, 14},
    {408, kButton, "@Help", 0x50030000, 112, 174, 50, 14},
    {431, kStatic, "@DlgText1", 0x50000000, 13, 8, 252, 50},
    {433, kButton, "@GroupBox2", 0x50000007, 25, 76, 217, 58},
    {438, kButton, "@GroupBox3", 0x50000007, 25, 138, 217, 25},
};
constexpr int kControlCount = sizeof kControls / sizeof kControls[0];
constexpr int kDialogCx = 274, kDialogCy = 192;

// What a host puts in place of the template's names.
struct Word {
    const char* name;
    const char* text;
};
const Word kWords[] = {
    {"@Caption", "Velmar-3 Adapter Options"},
    {"@Continue", "Continue"},
    {"@Exit", "Exit"},
    {"@Help", "Help"},
    {"@DlgText1",
     "Setup found a Velmar-3 adapter on the PCI bus. Check the settings below and choose "
     "Continue to install its driver with them, or Exit to leave the adapter unconfigured."},
    {"@GroupBox2", "Adapter settings"},
    {"@Combo1Label", "Adapter:"},
    {"@Combo2Label", "Media type:"},
    {"@Combo3Label", "Duplex:"},
    {"@GroupBox3", "Network address"},
};

const char* const kComboItems[3][4] = {
    {"Bus 0, slot 5, I/O 0x1000", "Bus 0, slot 38, I/O 0x1020", nullptr},
    {"Detect automatically", "10BASE-T", "100BASE-TX", nullptr},
    {"Automatic", "Half duplex", "Full duplex", nullptr},
};
const char kEditText[] = "02608C4A0012";

// The bits of a control's style that the dialog manager leaves as the template gave them:
// the control's own style in the low word, and the window styles a host relies on.
constexpr DWORD kKeptStyle = 0xFFFF | WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP;

int failures = 0;

void Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::fputs("FAIL: ", stdout);
    std::vprintf(format, args);
    std::fputc('\n', stdout);
    va_end(args);
    ++failures;
}

const char* WordFor(const char* name) {
    for (const Word& w : kWords) {
        if (std::strcmp(w.name, name) == 0) {
            return w.text;
        }
    }
    return nullptr;
}

std::string TextOf(HWND window) {
    char buffer[512] = {};
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

// Every text of the template must be one of the names the host knows.
void ReplaceName(HWND window, const char* what) {
    std::string name = TextOf(window);
    if (name.empty()) {
        return;
    }
    const char* word = WordFor(name.c_str());
    if (name[0] != '@' || word == nullptr) {
        Fail("%s carries \"%s\", not a name the host replaces", what, name.c_str());
        return;
    }
    SetWindowTextA(window, word);
}

void FillSampleValues(HWND dialog) {
    const int combos[3] = {481, 482, 483};
    for (int i = 0; i < 3; ++i) {
        HWND combo = GetDlgItem(dialog, combos[i]);
        for (int k = 0; kComboItems[i][k] != nullptr; ++k) {
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kComboItems[i][k]));
        }
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
    }
    SetDlgItemTextA(dialog, 581, kEditText);
}

// A rectangle in dialog units, mapped the way the dialog manager places a control: origin
// and extent each converted on its own.
RECT Pixels(HWND dialog, int x, int y, int cx, int cy) {
    RECT r = {x, y, cx, cy};
    MapDialogRect(dialog, &r);
    return r;  // left, top, width, height
}

// The size each window was asked to have when the dialog manager created it.
struct Creation {
    HWND window;
    RECT size;  // x, y, cx, cy in pixels
};
Creation created[64];
int createdCount = 0;

LRESULT CALLBACK WatchCreation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && createdCount < 64) {
        const CREATESTRUCTA* cs = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
        created[createdCount++] = {reinterpret_cast<HWND>(wParam), {cs->x, cs->y, cs->cx, cs->cy}};
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

const RECT* CreatedSize(HWND window) {
    for (int i = 0; i < createdCount; ++i) {
        if (created[i].window == window) {
            return &created[i].size;
        }
    }
    return nullptr;
}

RECT PlaceInDialog(HWND dialog, HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void CheckControl(HWND dialog, HWND window, const Control& c, int order) {
    int id = GetDlgCtrlID(window);
    if (id != c.id) {
        Fail("control %d has id %d, expected %d", order, id, c.id);
        return;
    }
    char cls[64] = {};
    GetClassNameA(window, cls, sizeof cls);
    if (lstrcmpiA(cls, kClassNames[c.cls]) != 0) {
        Fail("control %d: class %s, expected %s", c.id, cls, kClassNames[c.cls]);
    }
    std::string text = TextOf(window);
    if (c.cls != kComboBox && text != c.text) {
        Fail("control %d: text \"%s\", expected \"%s\"", c.id, text.c_str(), c.text);
    }
    DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    if ((style & kKeptStyle) != (c.style & kKeptStyle)) {
        Fail("control %d: style %#lx, expected %#lx", c.id, style & kKeptStyle,
             c.style & kKeptStyle);
    }
    if (GetWindowLongA(window, GWL_EXSTYLE) & ~WS_EX_NOPARENTNOTIFY & ~WS_EX_CLIENTEDGE) {
        Fail("control %d: extended style %#lx", c.id, GetWindowLongA(window, GWL_EXSTYLE));
    }

    RECT want = Pixels(dialog, c.x, c.y, c.cx, c.cy);
    RECT got = PlaceInDialog(dialog, window);
    int width = got.right - got.left, height = got.bottom - got.top;
    if (c.cls == kComboBox) {
        // A drop-down list shrinks itself to its selection field; the template's height is
        // that of the open list, which only the creation request shows.
        const RECT* created = CreatedSize(window);
        height = created ? created->bottom : -1;
    }
    if (got.left != want.left || got.top != want.top || width != want.right ||
        height != want.bottom) {
        Fail(
            "control %d at %ld,%ld size %dx%d pixels, expected %ld,%ld size %ldx%ld "
            "(%d,%d %dx%d dialog units)",
            c.id, got.left, got.top, width, height, want.left, want.top, want.right, want.bottom,
            c.x, c.y, c.cx, c.cy);
    }
}

void CheckDialog(HWND dialog) {
    char cls[64] = {};
    GetClassNameA(dialog, cls, sizeof cls);
    if (lstrcmpiA(cls, "mydlg") != 0) {
        Fail("dialog window class %s, expected mydlg", cls);
    }
    std::string caption = TextOf(dialog);
    if (caption != "@Caption") {
        Fail("dialog caption \"%s\", expected \"@Caption\"", caption.c_str());
    }
    RECT client;
    GetClientRect(dialog, &client);
    RECT want = Pixels(dialog, 0, 0, kDialogCx, kDialogCy);
    if (client.right != want.right || client.bottom != want.bottom) {
        Fail("dialog client area %ldx%ld pixels, expected %ldx%ld (%dx%d dialog units)",
             client.right, client.bottom, want.right, want.bottom, kDialogCx, kDialogCy);
    }

    int order = 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT), ++order) {
        if (order < kControlCount) {
            CheckControl(dialog, child, kControls[order], order + 1);
        }
    }
    if (order != kControlCount) {
        Fail("the dialog has %d controls, expected %d", order, kControlCount);
    }
}

void ReplaceNames(HWND dialog) {
    ReplaceName(dialog, "the caption");
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        char what[32];
        std::snprintf(what, sizeof what, "control %d", GetDlgCtrlID(child));
        ReplaceName(child, what);
    }
    FillSampleValues(dialog);
}

INT_PTR CALLBACK OptionsProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

bool RegisterDialogClass(HINSTANCE instance) {
    WNDCLASSA wc = {};
    // Global, so that a dialog created with the library's module handle finds it.
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = DefDlgProcA;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "mydlg";
    return RegisterClassA(&wc) != 0;
}

// Keeps the dialog up, with its messages served, until the stop file appears.
void Hold(HWND dialog, const char* stopFile) {
    RECT r;
    GetWindowRect(dialog, &r);
    std::printf("ready %ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    std::fflush(stdout);
    DWORD start = GetTickCount();
    while (GetFileAttributesA(stopFile) == INVALID_FILE_ATTRIBUTES &&
           GetTickCount() - start < 60000) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessageA(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        Sleep(50);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* dllPath = "velmar3.dll";
    const char* stopFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dll") == 0 && i + 1 < argc) {
            dllPath = argv[++i];
        } else if (std::strcmp(argv[i], "--hold") == 0 && i + 1 < argc) {
            stopFile = argv[++i];
        } else {
            std::fprintf(stderr, "usage: options_dialog [--dll PATH] [--hold STOPFILE]\n");
            return 2;
        }
    }

    if (!RegisterDialogClass(GetModuleHandleA(nullptr))) {
        std::printf("FAIL: cannot register the window class mydlg (error %lu)\n", GetLastError());
        return 1;
    }
    HMODULE library = LoadLibraryA(dllPath);
    if (library == nullptr) {
        std::printf("FAIL: %s cannot be loaded (error %lu)\n", dllPath, GetLastError());
        return 1;
    }
    HHOOK hook = SetWindowsHookExA(WH_CBT, WatchCreation, nullptr, GetCurrentThreadId());
    HWND dialog = CreateDialogParamA(library, "IDD_OPTIONS", nullptr, OptionsProc, 0);
    if (hook != nullptr) {
        UnhookWindowsHookEx(hook);
    }
    if (dialog == nullptr) {
        std::printf("FAIL: IDD_OPTIONS cannot be created from %s (error %lu)\n", dllPath,
                    GetLastError());
        FreeLibrary(library);
        return 1;
    }

    CheckDialog(dialog);
    ReplaceNames(dialog);
    for (const Control& c : kControls) {
        const char* word = WordFor(c.text);
        std::string text = TextOf(GetDlgItem(dialog, c.id));
        if (word != nullptr && text != word) {
            Fail("control %d shows \"%s\" after the names were replaced", c.id, text.c_str());
        }
    }
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);
    if (stopFile != nullptr) {
        Hold(dialog, stopFile);
    }

    DestroyWindow(dialog);
    FreeLibrary(library);
    if (failures == 0) {
        std::printf(
            "IDD_OPTIONS: class mydlg, %d controls, ids, classes, styles and places "
            "as laid out\n",
            kControlCount);
    }
    return failures == 0 ? 0 : 1;
}
