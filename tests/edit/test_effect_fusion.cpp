// Exposure fusion with real files: brackets made by ImageMagick from one
// plasma scene (-evaluate multiply 0.35, 1 and 2.2, the bright one as JPEG)
// fused by the worker, every status a bracket can end in, and command 1042
// on the real main window with the file-dialog, message-box and wait-dialog
// hooks.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/ui_file_dialog.h"
#include "core/ui_modal.h"
#include "edit/effect_fusion.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"
#include "resources/resource_ids.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_state.h"

namespace {

// Fixtures live in the edit folder under the test data directory.
std::wstring fixture(const wchar_t* name) { return test_data_dir() + L"edit\\" + name; }

// The worker on a thread of its own, as the wait dialog runs it (it enters
// its own multi-threaded apartment).
void run_worker(FusionJob* job)
{
    // Joining makes the call synchronous, so the job's fields can be read afterwards without
    // racing the worker.
    std::thread worker([job] { effect_fusion_thread(job); });
    worker.join();
}

struct Stats {
    double mean = 0;
    size_t white = 0, black = 0;
};

// Mean of all channels; pixels whose three channels are all >= 250 (white)
// or all <= 5 (black).
Stats stats_of(Gdiplus::GpImage* image)
{
    // If the image cannot be locked for reading, the result is all zeros, mean included.
    Stats s;
    ImageLock lock;
    PixelView view;
    if (!image_lock_view(image, kImageLockRead, &lock, &view))
        return s;
    double sum = 0;
    for (uint32_t y = 0; y < view.height; ++y) {
        const uint8_t* p = image_view_row(view, y);
        for (uint32_t x = 0; x < view.width; ++x, p += 4) {
            // Only the first three bytes of each 4-byte pixel are summed; the alpha byte is
            // skipped. The mean divides by three values per pixel, 32400 values for a 120 x 90
            // image.
            sum += p[0] + p[1] + p[2];
            s.white += p[0] >= 250 && p[1] >= 250 && p[2] >= 250;
            s.black += p[0] <= 5 && p[1] <= 5 && p[2] <= 5;
        }
    }
    s.mean = sum / (3.0 * view.width * view.height);
    image_unlock_view(&lock);
    return s;
}

Stats stats_of_file(const std::wstring& path)
{
    Gdiplus::GpImage* image = nullptr;
    // If the file cannot be loaded, zeroed Stats are returned; otherwise the image is disposed
    // after measuring.
    if (Gdiplus::DllExports::GdipLoadImageFromFile(path.c_str(), &image) != Gdiplus::Ok)
        return {};
    const Stats s = stats_of(image);
    image_dispose(image);
    return s;
}

void fill_job(FusionJob* job, const std::vector<std::wstring>& paths)
{
    // The job stores pointers into the callers' strings, so the paths vector must outlive the
    // worker run. Each test keeps it alive across run_worker.
    job->count = static_cast<uint32_t>(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        job->paths[i] = paths[i].c_str();
}

}  // namespace

TEST(EffectFusion, BracketsFuseIntoAPlausibleExposure)
{
    const std::wstring dark = fixture(L"fusion_dark.png"), mid = fixture(L"fusion_mid.png"),
                       bright = fixture(L"fusion_bright.jpg");
    const Stats s_dark = stats_of_file(dark), s_mid = stats_of_file(mid), s_bright = stats_of_file(bright);
    // These preconditions make sure the brackets really clip: the dark shot has black pixels and
    // the bright shot has white ones. Otherwise the fewer-black and fewer-white checks would prove
    // nothing.
    ASSERT_GT(s_dark.black, 0u);
    ASSERT_GT(s_bright.white, 0u);
    struct Case {
        std::vector<std::wstring> shots;
        double low, high;  // band of the fused mean
        bool fewer_black;  // than the dark shot
    } cases[] = {
        // With the clipped bright shot, the Laplacian blend undershoots in
        // the deep shadows beside its clipped areas (the known dark halo of
        // this method): there the three-shot result may hold a few more
        // black pixels than the dark shot.
        {{dark, mid}, s_dark.mean + 10, s_mid.mean + 10, true},
        {{dark, mid, bright}, s_mid.mean - 5, s_bright.mean - 20, false},
        {{bright, dark}, s_dark.mean + 20, s_bright.mean - 20, false},
    };
    // The final progress is two steps per shot plus one, for example 7 for three shots. That
    // matches one step per shot in each of two passes and a last step.
    for (const Case& c : cases) {
        FusionJob job;
        fill_job(&job, c.shots);
        run_worker(&job);
        ASSERT_NE(job.result, nullptr) << "status " << job.status;
        EXPECT_EQ(job.progress.load(), static_cast<int32_t>(2 * c.shots.size() + 1));
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(image_get_size_checked(job.result, &w, &h));
        // The fused result has the shots' size, 120 x 90, both in the image and in the job's width
        // and height fields.
        EXPECT_EQ(w, 120u);
        EXPECT_EQ(h, 90u);
        EXPECT_EQ(job.width, 120u);
        EXPECT_EQ(job.height, 90u);
        const Stats fused = stats_of(job.result);
        EXPECT_GT(fused.mean, c.low) << c.shots.size();
        EXPECT_LT(fused.mean, c.high) << c.shots.size();
        if (c.fewer_black) {
            EXPECT_LT(fused.black, s_dark.black) << c.shots.size();
        }
        // In every case the fused image holds fewer clipped white pixels than the bright shot
        // alone.
        EXPECT_LT(fused.white, s_bright.white) << c.shots.size();
        image_dispose(job.result);
    }
}

TEST(EffectFusion, IdenticalShotsGiveTheShotBack)
{
    const std::wstring mid = fixture(L"fusion_mid.png");
    FusionJob job;
    // With three identical shots every weight is equal, so the blend should reproduce the shot.
    // Every third column of every seventh row is compared, and no byte may differ by more than 1.
    const std::vector<std::wstring> shots = {mid, mid, mid};
    fill_job(&job, shots);
    run_worker(&job);
    ASSERT_NE(job.result, nullptr);
    Gdiplus::GpImage* original = nullptr;
    ASSERT_EQ(Gdiplus::DllExports::GdipLoadImageFromFile(mid.c_str(), &original), Gdiplus::Ok);
    int worst = 0;
    for (uint32_t y = 0; y < 90; y += 7)
        for (uint32_t x = 0; x < 120; x += 3) {
            const uint32_t a = test_pixel(job.result, x, y), b = test_pixel(original, x, y);
            // The shifts 0, 8, 16 and 24 compare the blue, green, red and alpha bytes of each ARGB
            // value in turn.
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
        }
    EXPECT_LE(worst, 1);
    image_dispose(original);
    image_dispose(job.result);
}

TEST(EffectFusion, EachBadBracketEndsInItsStatusWithoutAResult)
{
    const std::wstring folder = test_temp_dir(L"fusion_bad");
    const std::wstring mid = fixture(L"fusion_mid.png");
    // A PNG cut off in the middle of its image data.
    const std::wstring truncated = folder + L"truncated.png";
    {
        // Writing only the first half of the fixture's bytes gives a file that starts as a valid
        // PNG but ends inside its data.
        std::ifstream in(mid.c_str(), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream out(truncated.c_str(), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    }
    struct Case {
        std::vector<std::wstring> shots;
        int32_t status;
    } cases[] = {
        {{fixture(L"fusion_4000x3000.png"), fixture(L"fusion_4000x2999.png")}, FUSION_SIZE},
        {{mid, fixture(L"fusion_dark.png"), fixture(L"fusion_4000x3000.png")}, FUSION_SIZE},
        {{mid, fixture(L"fusion_halfclear.png")}, FUSION_TRANSPARENT},
        {{fixture(L"fusion_halfclear.png"), mid}, FUSION_TRANSPARENT},
        {{mid, folder + L"missing.png"}, FUSION_READ_FAILED},
        {{mid, truncated}, FUSION_READ_FAILED},
    };
    for (const Case& c : cases) {
        FusionJob job;
        fill_job(&job, c.shots);
        run_worker(&job);
        EXPECT_EQ(job.result, nullptr);
        EXPECT_EQ(job.status, c.status) << c.shots.back().c_str();
        image_dispose(job.result);
    }
    test_remove_tree(folder);
}

TEST(EffectFusion, FreeMemoryRuleIsAppliedToTheEstimateBeforeAnyBuffer)
{
    const std::wstring dark = fixture(L"fusion_dark.png"), mid = fixture(L"fusion_mid.png");
    const uint64_t total = 8ull << 30;
    // The worker needs the reserve taken from total memory plus the estimate for 120 x 90 shots.
    // Exactly that much free succeeds, and one byte less must end in FUSION_MEMORY.
    const uint64_t needed = image_memory_reserve(total) + effect_fusion_memory_estimate(120, 90);
    struct Case {
        uint64_t available;
        bool made;
    } cases[] = {{needed - 1, false}, {needed, true}};
    for (const Case& c : cases) {
        const FusionMemoryStatus status = {total, c.available, 1ull << 40};
        effect_fusion_set_memory_status(&status);
        FusionJob job;
        const std::vector<std::wstring> shots = {dark, mid};
        fill_job(&job, shots);
        run_worker(&job);
        // The injected memory status is reset right after each run, so later tests use the real
        // figures.
        effect_fusion_set_memory_status(nullptr);
        EXPECT_EQ(job.result != nullptr, c.made) << c.available;
        if (!c.made) {
            EXPECT_EQ(job.status, FUSION_MEMORY);
        }
        image_dispose(job.result);
    }
}

TEST(EffectFusion, CancelledBeforeTheFirstShotMakesNothing)
{
    FusionJob job;
    const std::vector<std::wstring> shots = {fixture(L"fusion_dark.png"), fixture(L"fusion_mid.png")};
    fill_job(&job, shots);
    // With cancel set before the start, progress stays 0. The flag is therefore checked before the
    // first shot is read.
    job.cancel.store(1);
    run_worker(&job);
    EXPECT_EQ(job.result, nullptr);
    EXPECT_EQ(job.progress.load(), 0);
}

TEST(EffectFusion, FileReplacedBetweenThePassesOrCancelInTheSecondPassMakesNothing)
{
    // 32 shots (the first a copy of its own, the rest the middle exposure),
    // so that the first pass still has many shots to go when the watcher
    // sees shot 0 done, and the second pass many when it sees it begin.
    const std::wstring folder = test_temp_dir(L"fusion_between");
    const std::wstring first = folder + L"first.png";
    enum Action { kReplaceFirst, kCancelInSecondPass };
    for (Action action : {kReplaceFirst, kCancelInSecondPass}) {
        ASSERT_TRUE(CopyFileW(fixture(L"fusion_mid.png").c_str(), first.c_str(), FALSE));
        // The shots are kFusionMaxShots files, with shot 0 a private copy that can be overwritten
        // mid-run.
        std::vector<std::wstring> shots(kFusionMaxShots, fixture(L"fusion_mid.png"));
        shots[0] = first;
        FusionJob job;
        fill_job(&job, shots);
        std::thread worker([&job] { effect_fusion_thread(&job); });
        // Progress 1 means shot 0 is done in the first pass. Progress kFusionMaxShots + 1 means
        // the second pass has begun. The loop also stops at 2 * kFusionMaxShots, so a worker that
        // finishes early cannot leave it spinning.
        const int32_t wait_for = action == kReplaceFirst ? 1 : static_cast<int32_t>(kFusionMaxShots) + 1;
        while (job.progress.load() < wait_for && job.progress.load() < 2 * static_cast<int32_t>(kFusionMaxShots))
            std::this_thread::yield();
        if (action == kReplaceFirst)
            EXPECT_TRUE(CopyFileW(fixture(L"fusion_dark.png").c_str(), first.c_str(), FALSE));
        else
            job.cancel.store(1);
        worker.join();
        EXPECT_EQ(job.result, nullptr) << action;
        // Progress below the full 2 * kFusionMaxShots + 1 count shows that the worker stopped
        // before completing both passes.
        EXPECT_LT(job.progress.load(), static_cast<int32_t>(2 * kFusionMaxShots)) << action;
        if (action == kReplaceFirst) {
            EXPECT_EQ(job.status, FUSION_FAILED);
            EXPECT_EQ(job.cancel.load(), 0);
        }
        image_dispose(job.result);
    }
    test_remove_tree(folder);
}

namespace {

// What the hooks answer: the file dialog returns `selection` (folder, NUL,
// names, NUL NUL) or cancels when it is empty; the wait dialog is cancelled
// at once when asked.
struct Script {
    std::wstring selection;
    // Set to post a Cancel click to the wait dialog as soon as it appears.
    bool cancel_wait = false;
    bool end_wait = false;  // end the wait dialog at once, as a failing dialog would
    // Counters of how often each hook ran; a wait dialog counts only when it has the wait text
    // control.
    int file_dialogs = 0, wait_dialogs = 0;
    std::wstring title, filter;
    // Flags and buffer size as the command set them on the file dialog, kept for the test to
    // check.
    DWORD flags = 0, max_file = 0;
};

BOOL answer_file_dialog(void* context, OPENFILENAMEW* dialog, int save)
{
    // The title, filter, flags and buffer size are recorded before answering. A save dialog, an
    // empty selection, or a selection that does not fit nMaxFile with its final NUL counts as a
    // cancel.
    Script* s = static_cast<Script*>(context);
    ++s->file_dialogs;
    s->title = dialog->lpstrTitle ? dialog->lpstrTitle : L"";
    s->filter = dialog->lpstrFilter ? dialog->lpstrFilter : L"";
    s->flags = dialog->Flags;
    s->max_file = dialog->nMaxFile;
    if (save || s->selection.empty() || s->selection.size() + 1 > dialog->nMaxFile)
        return FALSE;
    // The copy keeps the selection's embedded NULs, and the added NUL after its trailing one ends
    // the list with two NULs.
    std::copy(s->selection.begin(), s->selection.end(), dialog->lpstrFile);
    dialog->lpstrFile[s->selection.size()] = 0;
    return TRUE;
}

void drive_wait(void* context, HWND dialog)
{
    Script* s = static_cast<Script*>(context);
    // Only dialogs with the wait text control are driven; any other dialog passes through
    // untouched.
    if (!GetDlgItem(dialog, IDC_WAIT_TEXT))
        return;
    ++s->wait_dialogs;
    if (s->cancel_wait)
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    if (s->end_wait)
        EndDialog(dialog, 0);
}

std::vector<char> bytes_of(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FusionCommandTest : public ViewerWindowTest {
protected:
    void run(Script* script)
    {
        // The hooks are set around the synchronous WM_COMMAND and removed afterwards, so later
        // tests see the real dialogs. The pump then handles whatever the command left posted.
        ui_file_dialog_set_hook(answer_file_dialog, script);
        ui_modal_set_dialog_hook(drive_wait, script);
        SendMessageW(window_, WM_COMMAND, VCMD_FUSION, 0);
        ui_modal_set_dialog_hook(nullptr, nullptr);
        ui_file_dialog_set_hook(nullptr, nullptr);
        pump();
    }
    std::wstring data_folder() const
    {
        std::wstring folder = test_data_dir() + L"edit";
        return folder;
    }
    ModalRecorder messages_;
};

// This text must be the first message box of every run, whether the command succeeds, is refused
// or is cancelled.
const wchar_t kInfo[] =
    L"Bitte 2 bis 32 deckungsgleiche Aufnahmen mit gleicher Pixelgröße und unterschiedlichen Belichtungen wählen. "
    L"Die Bilder werden nicht ausgerichtet. Bewegte Motive können Geisterbilder erzeugen. Das Ergebnis ist ein "
    L"normales Bild, keine HDR-Radiance-Datei.";

std::wstring selection(const std::wstring& folder, const std::vector<std::wstring>& names)
{
    // For folder X and names a and b this builds "X", NUL, "a", NUL, "b", NUL. The answer hook
    // adds the last NUL.
    std::wstring s = folder;
    s.push_back(0);
    for (const std::wstring& name : names) {
        s += name;
        s.push_back(0);
    }
    return s;
}

TEST_F(FusionCommandTest, FusedBracketBecomesANewDocumentWithOneUndoStep)
{
    const std::wstring folder = test_temp_dir(L"fusion_command");
    // The shown image is loaded by GDI+ from a real file. That file's bytes are compared
    // afterwards to prove that the fusion leaves it untouched.
    const std::wstring shown = write_png(folder, L"shown.png", 40, 20);
    const std::vector<char> before = bytes_of(shown);
    Gdiplus::GpImage* loaded = nullptr;
    ASSERT_EQ(Gdiplus::DllExports::GdipLoadImageFromFile(shown.c_str(), &loaded), Gdiplus::Ok);
    g_viewer.image = loaded;
    g_viewer.width = 40;
    g_viewer.height = 20;
    wcscpy(g_viewer.path, shown.c_str());
    g_viewer.generation += 1;

    Script script;
    script.selection = selection(data_folder(), {L"fusion_dark.png", L"fusion_mid.png", L"fusion_bright.jpg"});
    run(&script);

    EXPECT_EQ(script.file_dialogs, 1);
    EXPECT_EQ(script.wait_dialogs, 1);
    // The command gives the dialog a 131072-character buffer and asks for multiple selection of
    // existing files.
    EXPECT_EQ(script.max_file, 131072u);
    EXPECT_EQ(script.title, L"Belichtungsreihe auswählen");
    EXPECT_EQ(script.filter, L"Bilder");
    EXPECT_TRUE(script.flags & OFN_ALLOWMULTISELECT);
    EXPECT_TRUE(script.flags & OFN_FILEMUSTEXIST);
    ASSERT_EQ(messages_.boxes.size(), 1u);
    EXPECT_EQ(messages_.boxes[0].caption, L"Belichtungsfusion");
    EXPECT_EQ(messages_.boxes[0].text, kInfo);

    EXPECT_NE(g_viewer.image, loaded);
    EXPECT_EQ(g_viewer.width, 120u);
    EXPECT_EQ(g_viewer.height, 90u);
    EXPECT_EQ(g_viewer.path[0], 0) << "an unsaved new image";
    EXPECT_EQ(g_viewer.undo.count, 1u);
    EXPECT_EQ(bytes_of(shown), before) << "the shown file is untouched";

    // One undo returns to the loaded file, with its size and path restored.
    SendMessageW(window_, WM_COMMAND, VCMD_UNDO, 0);
    pump();
    EXPECT_EQ(g_viewer.width, 40u);
    EXPECT_EQ(g_viewer.height, 20u);
    EXPECT_EQ(std::wstring(g_viewer.path), shown);
    // The shown image is disposed and the path cleared by hand, so the loaded file is no longer
    // held open when the folder is removed.
    image_dispose(g_viewer.image);
    g_viewer.image = nullptr;
    g_viewer.path[0] = 0;
    test_remove_tree(folder);
}

TEST_F(FusionCommandTest, RefusedOrFailedBracketsShowTheirMessageAndChangeNothing)
{
    std::vector<std::wstring> many(33, L"fusion_mid.png");
    struct Case {
        std::wstring selection;  // empty: the file dialog is cancelled
        bool cancel_wait;
        const wchar_t* message;  // after the information box; null: none
        bool no_memory = false;  // the memory status leaves nothing free
        bool end_wait = false;
    } cases[] = {
        {L"", false, nullptr},
        {data_folder() + L"\\fusion_mid.png" + std::wstring(1, L'\0'), false, L"Bitte 2 bis 32 Bilddateien auswählen."},
        {selection(data_folder(), many), false, L"Bitte 2 bis 32 Bilddateien auswählen."},
        {selection(data_folder(), {L"fusion_4000x3000.png", L"fusion_4000x2999.png"}), false,
         L"Alle Aufnahmen müssen dieselbe Pixelgröße haben (höchstens 64 Megapixel)."},
        {selection(data_folder(), {L"fusion_mid.png", L"fusion_halfclear.png"}), false,
         L"Die Aufnahmen dürfen keine transparenten Pixel enthalten."},
        {selection(data_folder(), {L"fusion_mid.png", L"no-such-file.png"}), false,
         L"Die Belichtungsreihe konnte nicht verarbeitet werden."},
        {selection(data_folder(), {L"fusion_4000x3000.png", L"fusion_4000x3000.png"}), true, nullptr},
        {selection(data_folder(), {L"fusion_dark.png", L"fusion_mid.png"}), false,
         L"Für diese Belichtungsreihe ist nicht genügend freier Speicher vorhanden.", true},
        // The dialog gone while the work runs (large shots, so that it
        // surely still does): the work is cancelled and awaited, silently.
        {selection(data_folder(), {L"fusion_4000x3000.png", L"fusion_4000x3000.png"}), false, nullptr, false, true},
    };
    // Total memory with nothing available: any memory estimate fails.
    const FusionMemoryStatus nothing_free = {8ull << 30, 0, 0};
    for (const Case& c : cases) {
        // Each case starts from a fresh 64 x 32 image. Every refusal, cancel or failure must leave
        // that same image shown with no undo step.
        show_image(64, 32);
        Gdiplus::GpImage* shown = g_viewer.image;
        messages_.boxes.clear();
        Script script;
        script.selection = c.selection;
        script.cancel_wait = c.cancel_wait;
        script.end_wait = c.end_wait;
        effect_fusion_set_memory_status(c.no_memory ? &nothing_free : nullptr);
        run(&script);
        effect_fusion_set_memory_status(nullptr);
        EXPECT_EQ(g_viewer.image, shown);
        EXPECT_EQ(g_viewer.width, 64u);
        EXPECT_EQ(g_viewer.undo.count, 0u);
        // Every case shows the information box first. Cases with a message add exactly one more
        // box, while a cancelled file dialog, a cancelled wait and a closed wait dialog add none.
        ASSERT_EQ(messages_.boxes.size(), c.message ? 2u : 1u) << c.selection.size();
        EXPECT_EQ(messages_.boxes[0].text, kInfo);
        if (c.message) {
            EXPECT_EQ(messages_.boxes[1].text, c.message);
            EXPECT_EQ(messages_.boxes[1].caption, L"Belichtungsfusion");
        }
    }
}

}  // namespace
