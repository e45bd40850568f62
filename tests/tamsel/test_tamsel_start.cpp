// `Velisk.exe -tamsel file` under Wine: the file named on the command line
// is loaded upright and named in the title and the info line; a file no
// decoder takes and a path too long for the window's buffer (never cut to
// another name) show the load message, and the window stays without a
// source. Then, in German, each format chosen by its radio button reaches
// "Vorschau fertig" with its own info line.
#include <gtest/gtest.h>

#include <windows.h>

#include <regex>
#include <string>

#include "core/settings.h"
#include "core/settings_catalog.h"
#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"
#include "tests/tamsel/tamsel_test_support.h"

namespace {

// Same class name as in the launch test; gui_wait_window finds the Tamsel window by it.
const wchar_t kTamselClass[] = L"VL_IMAGE_COMPARE_X64_V01";
// Title of a window without a source; the loops below wait for the title to change away from it.
const wchar_t kPlainTitle[] = L"Tamsel v0.4 build 10 - x64";

struct Found {
    std::wstring part;
    bool seen;
};

// Never stops the enumeration early, so every child is checked.
BOOL CALLBACK find_text(HWND child, LPARAM param)
{
    Found* found = reinterpret_cast<Found*>(param);
    if (gui_window_text(child).find(found->part) != std::wstring::npos)
        found->seen = true;
    return TRUE;
}

// True when a child of window shows a text containing `part`.
bool child_shows(HWND window, const std::wstring& part)
{
    Found found = {part, false};
    EnumChildWindows(window, find_text, reinterpret_cast<LPARAM>(&found));
    return found.seen;
}

std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

struct Started {
    GuiProcess process = {};
    ~Started() { gui_close(&process); }
};

struct Case {
    std::wstring path;
    bool loads;
};

TEST(TamselStart, CommandLineFileLoadsOrIsRefusedWithTheLoadMessage)
{
    const std::wstring folder = test_temp_dir(L"tamsel-start");
    // Appends "folder-name\" until the path has at least 300 characters, then the file name,
    // giving at least 312.
    std::wstring long_path = test_data_dir();
    while (long_path.size() < 300)
        long_path += L"folder-name\\";
    long_path += L"orient-6.jpg";
    const Case cases[] = {
        {test_data_dir() + L"decode\\orient-6.jpg", true},
        {test_data_dir() + L"decode\\not-an-image.jpg", false},
        {long_path, false},
    };
    int script_number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.path));
        // Each case gets its own script file (answers1.txt, answers2.txt, answers3.txt), so one
        // case's message boxes never appear in another's log.
        const std::wstring script = folder + L"answers" + std::to_wstring(++script_number) + L".txt";
        ASSERT_TRUE(gui_begin_answer_script(script));
        Started started;
        ASSERT_TRUE(gui_start(test_velisk_exe(), L"-tamsel \"" + c.path + L"\"", &started.process));
        // The script is only open around gui_start.
        gui_end_answer_script();
        HWND window = gui_wait_window(started.process, kTamselClass, nullptr, 30000);
        ASSERT_NE(window, nullptr);
        if (c.loads) {
            // Waits up to 200 × 50 ms = 10 s for the title to leave kPlainTitle.
            for (int i = 0; i < 200 && gui_window_text(window) == kPlainTitle; ++i)
                Sleep(50);
            EXPECT_EQ(gui_window_text(window), L"Tamsel v0.4 build 10 - " + c.path);
            EXPECT_TRUE(child_shows(window, L"16 x 32 px"));  // stored 32 x 16, EXIF orientation 6
            // An empty log means no message box was shown for a file that loads.
            EXPECT_EQ(gui_answer_log(script), "");
        } else {
            // Waits up to 10 s for the first logged box.
            for (int i = 0; i < 200 && gui_answer_log(script).empty(); ++i)
                Sleep(50);
            const std::string log = gui_answer_log(script);
            // rfind with position 0 only matches at the start: the log must begin with the box
            // title followed by a tab.
            EXPECT_EQ(log.rfind("Tamsel v0.4 build 10 - x64\t", 0), 0u) << log;
            // The only newline is the last character, so exactly one box was logged.
            EXPECT_EQ(log.find('\n'), log.size() - 1) << "one box: " << log;
            EXPECT_EQ(gui_window_text(window), kPlainTitle);
            // No " px" anywhere means no image size is shown, so the window has no source.
            EXPECT_FALSE(child_shows(window, L" px"));
        }
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(gui_wait_exit(&started.process, 20000), 0u);
    }
    test_remove_tree(folder);
}

struct FoundMatch {
    const std::wregex* pattern;
    std::wstring text;
};

BOOL CALLBACK find_match(HWND child, LPARAM param)
{
    FoundMatch* found = reinterpret_cast<FoundMatch*>(param);
    const std::wstring text = gui_window_text(child);
    if (std::regex_match(text, *found->pattern)) {
        found->text = text;
        // Returning FALSE stops EnumChildWindows, so the first matching child's text is kept.
        return FALSE;
    }
    return TRUE;
}

// The text of the first child of window that matches `pattern`, or "".
std::wstring child_matching(HWND window, const std::wregex& pattern)
{
    FoundMatch found = {&pattern, L""};
    EnumChildWindows(window, find_match, reinterpret_cast<LPARAM>(&found));
    return found.text;
}

TEST(TamselStart, EveryFormatReachesPreviewReadyWithItsInfoLine)
{
    KeptLanguage kept;
    // Tamsel's language is set before the start, so every text below is checked in German.
    ASSERT_EQ(settings_write_string(SETTINGS_KEY_TAMSEL, L"Language", L"de"), ERROR_SUCCESS);
    const std::wstring source = test_data_dir() + L"decode\\orient-1.jpg";
    Started started;
    ASSERT_TRUE(gui_start(test_velisk_exe(), L"-tamsel \"" + source + L"\"", &started.process));
    HWND window = gui_wait_window(started.process, kTamselClass, nullptr, 30000);
    ASSERT_NE(window, nullptr);
    for (int i = 0; i < 200 && gui_window_text(window) == kPlainTitle; ++i)
        Sleep(50);
    // ASSERT ends the test if the source never loaded within the wait above.
    ASSERT_NE(gui_window_text(window), kPlainTitle);

    // A size is "1.023 Bytes" or "1,5 KiB (1.536 Bytes)".
    const std::wstring size = L"[0-9.]+ Bytes|[0-9]+,[0-9] [KMG]iB \\([0-9.]+ Bytes\\)";
    struct Row {
        int radio;  // 0: the format chosen at start (AVIF)
        std::wstring info;
    };
    // Row 0 clicks nothing and checks the format active at start; the last row switches back to
    // AVIF after PNG.
    const Row rows[] = {
        {0, L"AVIF  \\|  Qualit\u00E4t 40  \\|  (" + size + L")"},
        {109, L"JPEG  \\|  Qualit\u00E4t 40  \\|  (" + size + L")"},
        {117, L"WebP  \\|  Qualit\u00E4t 40  \\|  (" + size + L")"},
        {118, L"PNG 256 Farben \\(verlustbehaftet\\)  \\|  Aufwand [0-6]  \\|  (" + size + L")"},
        {120, L"AVIF  \\|  Qualit\u00E4t 40  \\|  (" + size + L")"},
    };
    // Either word must appear after the percentage, since the source can come out smaller or
    // larger.
    const std::wregex ready(L"[0-9]+ % (kleiner|gr\u00F6\u00DFer) als die Quelldatei\\. "
                            L"Vorschau fertig\\. Gespeichert werden exakt diese Ausgabedaten\\.");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.radio);
        if (r.radio) {
            HWND button = GetDlgItem(window, r.radio);
            ASSERT_NE(button, nullptr);
            SendMessageW(button, BM_CLICK, 0, 0);
            EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), BST_CHECKED);
            // The computing text is expected right after the click, before the preview finishes.
            EXPECT_TRUE(child_shows(window, L"Vorschau wird berechnet\u2026"));
        }
        const std::wregex info(r.info);
        bool done = false;
        // Up to 1200 × 50 ms = 60 s, until the ready line and this format's info line are shown
        // together.
        for (int i = 0; i < 1200 && !done; ++i) {
            done = !child_matching(window, ready).empty() && !child_matching(window, info).empty();
            if (!done)
                Sleep(50);
        }
        // On failure, shows whichever format info line is currently visible, or an empty string.
        EXPECT_TRUE(done) << narrow(child_matching(window, std::wregex(L"(AVIF|JPEG|WebP|PNG) .*")));
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(gui_wait_exit(&started.process, 20000), 0u);
}

}  // namespace
