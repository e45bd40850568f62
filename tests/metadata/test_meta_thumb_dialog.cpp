// The EXIF preview dialog behind "JPEG-Vorschaubild..." of the metadata
// dialog on the real main window, driven through the dialog hook on files
// ImageMagick and exiftool wrote and on EXIF blocks the test writes: the
// info line and buttons with and without a preview, the original saved
// unchanged, the clipboard copy, an effect applied, replacements saved into
// copies whose embedded preview is the chosen file and whose other segments
// are unchanged (check_thumb_copies.sh reads them back with exiftool
// afterwards), and the refusals that write nothing. The shown file never
// changes.
#include <windows.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/ui_file_dialog.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "decode/decode_bitmaps.h"
#include "edit/effect_kernels.h"
#include "image/image_gdiplus.h"
#include "image/pixel_view.h"
#include "metadata/meta_exif.h"
#include "resources/resource_ids.h"
#include "tests/metadata/meta_edit_test_support.h"
#include "tests/save/atomic_fault_calls.h"
#include "tests/save/atomic_test_files.h"
#include "tests/support/gui_driver.h"
#include "tests/support/memory_dib.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "metadata/meta_dialog.h"
#include "metadata/meta_thumb_dialog.h"
#include "thumbs/thumbcache_exif.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_state.h"

namespace {

// Message texts compared exactly with the boxes the recorder captured; any change of wording in
// the dialog shows up here.
constexpr wchar_t kSaved[] = L"Die JPEG-Kopie wurde gespeichert. Das Hauptbild wurde nicht neu komprimiert.";
constexpr wchar_t kDoesNotFit[] = L"Das Vorschaubild passt nicht in den EXIF-Block oder die EXIF-Struktur ist nicht "
                                  L"sicher bearbeitbar. Die Datei wurde nicht verändert.";
constexpr wchar_t kOtherName[] = L"Bitte einen anderen Dateinamen wählen. Die geöffnete Originaldatei bleibt unverändert.";
constexpr wchar_t kBadReplacement[] = L"Bitte ein gültiges JPEG bis 65.000 Bytes wählen. Es muss zusammen mit den "
                                      L"vorhandenen Metadaten in den EXIF-Block passen.";

Bytes file_bytes(const std::wstring& path)
{
    const std::string text = test_read_file(path);
    return Bytes(text.begin(), text.end());
}

// Writes through atomic_write_plain, the helper FailedWritesKeepTheTargetWhole also uses to seed
// its target.
bool write_bytes(const std::wstring& path, const Bytes& bytes)
{
    return atomic_write_plain(path, std::string(bytes.begin(), bytes.end()));
}

// Anything past 1023 characters is cut by the buffer.
std::wstring item_text(HWND dialog, int id)
{
    wchar_t text[1024] = {};
    GetDlgItemTextW(dialog, id, text, 1024);
    return text;
}

bool enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

// SendMessageW is synchronous, so the dialog's handler, and any dialog it opens, has finished when
// this returns.
void click(HWND dialog, int id)
{
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The preview dialog keeps its job in DWLP_USER; tests read the current preview bytes, size and
// dimensions from it.
MetaThumbJob* thumb_of(HWND dialog) { return reinterpret_cast<MetaThumbJob*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

// The metadata dialog's DWLP_USER holds its read job; queued messages are handled while loaded is
// polled every 10 ms, for about 5 seconds at most.
bool wait_loaded(HWND dialog)
{
    auto* job = reinterpret_cast<MetaReadJob*>(GetWindowLongPtrW(dialog, DWLP_USER));
    for (int i = 0; i < 500; ++i) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (job->loaded)
            return true;
        Sleep(10);
    }
    return false;
}

// The embedded preview of a JPEG file's bytes; empty when there is none.
Bytes embedded_preview(const Bytes& jpeg)
{
    uint64_t offset = 0, length = 0;
    // Only a result of 1 counts as a found preview; offset and length then index the file's bytes
    // directly.
    if (thumbcache_find_exif_thumbnail(jpeg.data(), jpeg.size(), &offset, &length) != 1)
        return {};
    return Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(offset),
                 jpeg.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// Every piece of a JPEG but its EXIF APP1: what the copy keeps identical.
std::vector<JpegPiece> pieces_but_exif(const Bytes& jpeg)
{
    std::vector<JpegPiece> kept;
    for (const JpegPiece& p : jpeg_pieces(jpeg))
        if (!(p.marker == 0xE1 && p.bytes.size() > 10 && std::memcmp(p.bytes.data() + 4, "Exif", 4) == 0))
            kept.push_back(p);
    return kept;
}

Bytes u16(bool be, uint16_t v)
{
    // u16(true, 0x1234) gives 12 34 and u16(false, 0x1234) gives 34 12.
    return be ? Bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}
              : Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

Bytes u32(bool be, uint32_t v)
{
    // Orders the halves the way u16 orders bytes, so u32(false, 0x00010002) gives 02 00 01 00.
    const Bytes high = u16(be, static_cast<uint16_t>(v >> 16)), low = u16(be, static_cast<uint16_t>(v));
    return be ? concat({high, low}) : concat({low, high});
}

// Only MakerNote builds a block the copy accepts; RefusalsWriteNothing expects the other three
// refused.
enum class Shape { MakerNote, MakerNoteOverPreview, Loop, Huge };

// base (a JPEG with a JFIF APP0) with an EXIF block the test writes: IFD0
// with Make and the EXIF pointer, the EXIF IFD with an exposure time and a
// maker note that is itself an IFD (Canon's layout: no header, two LONG
// entries), and an IFD1 holding preview. Shapes: as described; the maker
// note's data moved into the preview; IFD0's next link pointing at IFD0
// (no preview); a Make so long that the TIFF data end just below 65527
// bytes.
Bytes crafted_jpeg(const Bytes& base, const Bytes& preview, Shape shape, bool be)
{
    TiffBuilder t(be);
    // For Huge the Make text grows as the preview shrinks, so the TIFF data end at about the same
    // size whatever preview is given.
    const std::string make = shape == Shape::Huge ? std::string(65300 - preview.size(), 'M') : std::string("Canon");
    // IFD0: Make (tag 271, ASCII, count including the terminating zero) and the EXIF IFD pointer
    // (tag 34665), left 0 until the EXIF IFD's offset is known.
    const uint32_t ifd0 = t.add_ifd({{271, 2, static_cast<uint32_t>(make.size() + 1), ascii(make)},
                                     {34665, 4, 1, t.longs({0})}});
    // The maker note is an IFD of its own: an entry count of 2, two 12-byte LONG entries and a
    // zero next link, 30 bytes.
    const Bytes note = concat({u16(be, 2), u16(be, 0x0010), u16(be, 4), u32(be, 1), u32(be, 0x80000281),
                               u16(be, 0x000C), u16(be, 4), u32(be, 1), u32(be, 123456), u32(be, 0)});
    // EXIF IFD: an exposure time of 1/250 as a rational, then the maker note as type 7 bytes.
    const uint32_t exif =
        t.add_ifd({{33434, 5, 1, t.rationals({1, 250})}, {37500, 7, static_cast<uint32_t>(note.size()), note}});
    // Patches IFD0's second entry: 2 bytes of entry count, 12 of the first entry and 8 of the
    // second's tag, type and count lead to its value.
    t.set_u32(ifd0 + 2 + 12 + 8, exif);
    if (shape == Shape::Loop) {
        // IFD0 links back to itself and no IFD1 is written, so this block has no preview.
        t.set_next(ifd0, ifd0);
    } else {
        // IFD1 gives compression 6, the preview's offset (tag 513, patched below) and its length
        // (tag 514).
        const uint32_t ifd1 = t.add_ifd({{259, 3, 1, concat({u16(be, 6), u16(be, 0)})},
                                         {513, 4, 1, t.longs({0})},
                                         {514, 4, 1, t.longs({static_cast<uint32_t>(preview.size())})}});
        t.set_next(ifd0, ifd1);
        // The preview is appended after every IFD, and IFD1's second entry is pointed at it.
        const uint32_t at = t.size();
        t.bytes.insert(t.bytes.end(), preview.begin(), preview.end());
        t.set_u32(ifd1 + 2 + 12 + 8, at);
        if (shape == Shape::MakerNoteOverPreview)
            t.set_u32(exif + 2 + 12 + 8, at + 4);
    }
    const Bytes app1 = exif_app1(t.bytes);
    Bytes jpeg = base;
    // Skips the start marker, the APP0 marker and its big-endian length at bytes 4 and 5, which
    // counts itself: a length of 16 puts the EXIF block at 20. base must begin with those two
    // markers.
    const size_t after_app0 = 4 + (static_cast<size_t>(base[4]) << 8 | base[5]);
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(after_app0), app1.begin(), app1.end());
    return jpeg;
}

// What the hook does with each dialog: the metadata dialog waits for its
// rows and opens the preview dialog, the preview dialog runs `thumb` and is
// closed (a pending discard question answered Yes and not recorded), the
// effects dialog runs `effects`.
struct Script {
    std::function<void(HWND)> thumb;
    std::function<void(HWND)> effects;
    ModalRecorder* messages = nullptr;
    // Counts preview dialogs opened, so a test can tell the dialog never appeared.
    int thumbs = 0;
    // Set when the metadata dialog's rows arrived; open() expects it.
    bool loaded = false;
};

void drive(void* context, HWND dialog)
{
    auto* s = static_cast<Script*>(context);
    // Dialogs are told apart by a control only each has: effects first, then preview, then
    // metadata; the hook leaves any other dialog alone.
    if (GetDlgItem(dialog, IDC_EFFECT_LIST)) {
        if (s->effects)
            s->effects(dialog);
        return;
    }
    if (GetDlgItem(dialog, METATHUMB_ID_PICTURE)) {
        ++s->thumbs;
        if (s->thumb)
            s->thumb(dialog);
        // Closing may ask whether to discard changes: the answer is forced to Yes, the record is
        // cut back to its earlier size so that question never reaches texts(), and the test's
        // answer is restored.
        const size_t boxes = s->messages->boxes.size();
        const int answer = s->messages->answer;
        s->messages->answer = IDYES;
        click(dialog, IDCANCEL);
        s->messages->answer = answer;
        s->messages->boxes.resize(boxes);
        return;
    }
    if (!GetDlgItem(dialog, META_ID_LIST))
        return;
    // The preview dialog is opened only after the rows loaded; the metadata dialog is closed
    // either way.
    s->loaded = wait_loaded(dialog);
    if (s->loaded)
        click(dialog, META_ID_PREVIEW);
    click(dialog, IDCANCEL);
}

// One answer of the file dialog hook, and what the dialog was asked.
struct FileAnswers {
    // Taken front first, one per file dialog; once the queue is empty every further dialog is
    // cancelled too.
    std::deque<std::wstring> answers;  // empty text: cancelled
    // Per dialog shown: its title, the file name it proposed, and whether it was a save dialog.
    std::vector<std::wstring> titles, proposed;
    std::vector<int> saves;
};

BOOL answer_file(void* context, OPENFILENAMEW* dialog, int save)
{
    auto* a = static_cast<FileAnswers*>(context);
    a->titles.push_back(dialog->lpstrTitle ? dialog->lpstrTitle : L"");
    a->proposed.push_back(dialog->lpstrFile);
    a->saves.push_back(save);
    if (a->answers.empty())
        return FALSE;
    const std::wstring answer = a->answers.front();
    a->answers.pop_front();
    if (answer.empty())
        return FALSE;
    // Copies the answer into the dialog's buffer, cut to nMaxFile characters, and TRUE reports it
    // as chosen.
    lstrcpynW(dialog->lpstrFile, answer.c_str(), static_cast<int>(dialog->nMaxFile));
    return TRUE;
}

// Runs on the real main window: SetUp makes a temporary folder and answers every file dialog from
// files_; TearDown drops the hooks, checks every shown file is unchanged and removes the folder.
class MetaThumbDialogTest : public ViewerWindowTest {
protected:
    void SetUp() override
    {
        ViewerWindowTest::SetUp();
        fixtures_ = test_env_dir(L"VELISK_THUMB_FIXTURES");
        // The fixture folder comes from an environment variable; without it the test stops here.
        ASSERT_FALSE(fixtures_.empty());
        folder_ = test_temp_dir(L"meta_thumb");
        ui_file_dialog_set_hook(answer_file, &files_);
    }
    void TearDown() override
    {
        // Hooks are removed first so no later test inherits them.
        ui_file_dialog_set_hook(nullptr, nullptr);
        metathumb_set_file_calls(nullptr);
        // Every file placed as shown must still hold the bytes it was placed with, whatever the
        // test did.
        for (const auto& shown : shown_)
            EXPECT_EQ(file_bytes(shown.first), shown.second) << "the shown file is never written";
        g_viewer.path[0] = 0;
        ViewerWindowTest::TearDown();
        test_remove_tree(folder_);
    }
    Bytes fixture(const wchar_t* name) { return file_bytes(fixtures_ + name); }
    // Puts bytes into the test's folder as the file to show.
    std::wstring place(const std::wstring& name, const Bytes& bytes)
    {
        const std::wstring path = folder_ + name;
        // Recorded in shown_ so TearDown can check the file was never written.
        EXPECT_TRUE(write_bytes(path, bytes));
        shown_[path] = bytes;
        return path;
    }
    void open(const std::wstring& shown, Script* script)
    {
        script->messages = &messages_;
        wcscpy(g_viewer.path, shown.c_str());
        ui_modal_set_dialog_hook(drive, script);
        // The metadata command runs its dialogs modally inside this call, so the whole script has
        // run when it returns.
        SendMessageW(window_, WM_COMMAND, VCMD_METADATA, 0);
        ui_modal_set_dialog_hook(nullptr, nullptr);
        pump();
        EXPECT_TRUE(script->loaded);
    }
    std::vector<std::wstring> texts()
    {
        std::vector<std::wstring> out;
        for (const auto& box : messages_.boxes)
            out.push_back(box.text);
        return out;
    }
    // Both end with a separator, since names are appended to them directly.
    std::wstring fixtures_, folder_;
    std::map<std::wstring, Bytes> shown_;
    FileAnswers files_;
    ModalRecorder messages_;
};

TEST_F(MetaThumbDialogTest, WithAndWithoutAPreviewSaveOriginalAndCopy)
{
    const Bytes thumb = fixture(L"thumb.jpg");
    ASSERT_FALSE(thumb.empty());
    const std::wstring shown = place(L"Bild.jpg", fixture(L"mm.jpg"));
    const std::wstring link = folder_ + L"verknüpft.jpg";
    // A hard link gives the shown file a second name; saving there must be refused like the shown
    // name itself.
    ASSERT_TRUE(CreateHardLinkW(link.c_str(), shown.c_str(), nullptr));
    const std::wstring original = folder_ + L"original.jpg";
    // One answer per Save Original click: the first saves, the hard link and the name differing
    // only in case are refused with kOtherName.
    files_.answers = {original, link, folder_ + L"BILD.JPG"};
    // Empties the clipboard so the bitmap read later can only come from the copy button.
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
    Script with;
    with.thumb = [&](HWND dialog) {
        EXPECT_EQ(item_text(dialog, METATHUMB_ID_INFO),
                  L"Eingebettetes JPEG: 16 × 12 Pixel, " + std::to_wstring(thumb.size()) + L" Bytes");
        for (int id : {METATHUMB_ID_SAVE_ORIGINAL, METATHUMB_ID_COPY, METATHUMB_ID_EDIT, METATHUMB_ID_REPLACE})
            EXPECT_TRUE(enabled(dialog, id)) << id;
        // Saving a copy stays disabled until a new preview is chosen.
        EXPECT_FALSE(enabled(dialog, METATHUMB_ID_SAVE_COPY)) << "no new preview yet";
        click(dialog, METATHUMB_ID_COPY);
        for (int i = 0; i < 3; ++i)
            click(dialog, METATHUMB_ID_SAVE_ORIGINAL);
    };
    open(shown, &with);
    EXPECT_EQ(with.thumbs, 1);
    // The saved file must equal thumb.jpg exactly, the preview mm.jpg embeds.
    EXPECT_EQ(file_bytes(original), thumb) << "the original preview, byte for byte";
    EXPECT_EQ(texts(), (std::vector<std::wstring>{kOtherName, kOtherName})) << "through a hard link and in other case";
    ASSERT_EQ(files_.titles.size(), 3u);
    EXPECT_EQ(files_.titles[0], L"Original-Vorschaubild unverändert speichern");
    // The proposed name is fixed, not taken from the shown file.
    EXPECT_EQ(files_.proposed[0], L"EXIF_Thumbnail.jpg");
    EXPECT_EQ(files_.saves[0], 1);

    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_DIBV5);
    const auto* header = data ? static_cast<const BITMAPV5HEADER*>(GlobalLock(data)) : nullptr;
    ASSERT_NE(header, nullptr) << "\"Kopieren\" put the preview on the clipboard";
    EXPECT_EQ(header->bV5Width, 16);
    // A DIB may store rows top-down with a negative height, so only the magnitude is compared.
    EXPECT_EQ(header->bV5Height < 0 ? -header->bV5Height : header->bV5Height, 12);
    GlobalUnlock(data);
    CloseClipboard();

    messages_.boxes.clear();
    Script without;
    without.thumb = [&](HWND dialog) {
        EXPECT_EQ(item_text(dialog, METATHUMB_ID_INFO), L"Kein unterstütztes JPEG-Vorschaubild in EXIF vorhanden.");
        for (int id : {METATHUMB_ID_SAVE_ORIGINAL, METATHUMB_ID_COPY, METATHUMB_ID_EDIT, METATHUMB_ID_SAVE_COPY})
            EXPECT_FALSE(enabled(dialog, id)) << id;
        // Without a preview only Replace stays enabled.
        EXPECT_TRUE(enabled(dialog, METATHUMB_ID_REPLACE));
    };
    open(place(L"ohne.jpg", fixture(L"base.jpg")), &without);
    EXPECT_EQ(without.thumbs, 1) << "the dialog opens also without a preview";
    EXPECT_TRUE(messages_.boxes.empty());
    // Only files the test made are present; nothing was written beside the shown file.
    EXPECT_EQ(atomic_folder_names(folder_),
              (std::vector<std::wstring>{L"Bild.jpg", L"ohne.jpg", L"original.jpg", L"verknüpft.jpg"}));
}

TEST_F(MetaThumbDialogTest, ReplacedPreviewsGoIntoCopies)
{
    const Bytes base = fixture(L"base.jpg");
    const Bytes thumb = fixture(L"thumb.jpg");
    // Folder for a script run after this program, which reads the copies back; the test stops
    // without the variable.
    const std::wstring out = test_env_dir(L"VELISK_THUMB_OUT");
    ASSERT_FALSE(out.empty());
    CreateDirectoryW(out.c_str(), nullptr);
    // Sources in both byte orders with smaller and larger previews, a file with EXIF but no
    // preview, one with no EXIF, and crafted maker-note blocks in both orders.
    struct Case {
        const wchar_t* name;
        Bytes source;
        const wchar_t* preview;
    } const cases[] = {
        {L"smaller-mm", fixture(L"mm.jpg"), L"tiny.jpg"},
        {L"larger-mm", fixture(L"mm.jpg"), L"large.jpg"},
        {L"larger-ii", fixture(L"ii.jpg"), L"large.jpg"},
        {L"smaller-ii", fixture(L"ii.jpg"), L"tiny.jpg"},
        {L"no-preview", fixture(L"plain.jpg"), L"large.jpg"},
        {L"no-exif", base, L"tiny.jpg"},
        {L"makernote-ii", crafted_jpeg(base, thumb, Shape::MakerNote, false), L"large.jpg"},
        {L"makernote-mm", crafted_jpeg(base, thumb, Shape::MakerNote, true), L"tiny.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << static_cast<int>(&c - cases));
        const Bytes preview = fixture(c.preview);
        ASSERT_FALSE(preview.empty());
        const std::wstring shown = place(std::wstring(c.name) + L".jpg", c.source);
        const std::wstring copy = folder_ + c.name + L"-kopie.jpg";
        // Reset per case so titles and proposed names index from 0.
        files_ = {};
        // First answer picks the new preview, second names the copy.
        files_.answers = {fixtures_ + c.preview, copy};
        messages_.boxes.clear();
        std::wstring info;
        Script script;
        // After Replace the info line shows the new size marked "(geändert)", and saving a copy
        // becomes possible.
        script.thumb = [&](HWND dialog) {
            click(dialog, METATHUMB_ID_REPLACE);
            info = item_text(dialog, METATHUMB_ID_INFO);
            EXPECT_TRUE(enabled(dialog, METATHUMB_ID_SAVE_COPY));
            click(dialog, METATHUMB_ID_SAVE_COPY);
        };
        open(shown, &script);
        EXPECT_NE(info.find(L", " + std::to_wstring(preview.size()) + L" Bytes (geändert)"), std::wstring::npos) << info;
        EXPECT_EQ(texts(), (std::vector<std::wstring>{kSaved}));
        ASSERT_EQ(files_.titles.size(), 2u);
        EXPECT_EQ(files_.titles[0], L"Eigenes JPEG als Vorschaubild wählen");
        EXPECT_EQ(files_.saves[0], 0);
        EXPECT_EQ(files_.titles[1], L"JPEG-Kopie mit geändertem Vorschaubild speichern");
        // The proposal is the shown file's stem plus "_thumbnail.jpg", in the shown file's folder.
        EXPECT_EQ(files_.proposed[1], folder_ + c.name + L"_thumbnail.jpg");
        const Bytes written = file_bytes(copy);
        EXPECT_EQ(embedded_preview(written), preview);
        // Only the EXIF APP1 may differ; every other segment, the compressed picture included,
        // matches the source.
        EXPECT_EQ(pieces_but_exif(written), pieces_but_exif(c.source)) << "every other segment is unchanged";
        // For check_thumb_copies.sh, which runs exiftool after this program.
        const std::wstring stem = out + c.name;
        // Source, result and preview are written side by side under the case's name.
        EXPECT_TRUE(write_bytes(stem + L".before.jpg", c.source));
        EXPECT_TRUE(write_bytes(stem + L".after.jpg", written));
        EXPECT_TRUE(write_bytes(stem + L".preview.jpg", preview));
    }
}

TEST_F(MetaThumbDialogTest, RefusalsWriteNothing)
{
    const Bytes base = fixture(L"base.jpg");
    const Bytes thumb = fixture(L"thumb.jpg");
    const Bytes large = fixture(L"large.jpg");
    // Replacements refused when chosen: 0, 3 and 65,001 bytes, and a JPEG
    // whose frame header says 0 x 0.
    Bytes padded = large;
    // Zeros appended to large.jpg make 65,001 bytes, one over the limit kBadReplacement names.
    padded.resize(65001, 0);
    Bytes zero_size = thumb;
    // Finds the first FF C0 frame header and zeroes the 4 bytes after its length and precision,
    // height and width; the ASSERT_NE proves one was found.
    for (size_t i = 2; i + 9 < zero_size.size(); ++i)
        if (zero_size[i] == 0xFF && zero_size[i + 1] == 0xC0) {
            std::memset(&zero_size[i + 5], 0, 4);
            break;
        }
    ASSERT_NE(zero_size, thumb);
    const std::wstring choices = folder_ + L"choices\\";
    CreateDirectoryW(choices.c_str(), nullptr);
    const std::wstring bad[] = {L"empty.jpg", L"three.jpg", L"padded.jpg", L"zero.jpg"};
    ASSERT_TRUE(write_bytes(choices + bad[0], {}));
    ASSERT_TRUE(write_bytes(choices + bad[1], {0xFF, 0xD8, 0xFF}));
    ASSERT_TRUE(write_bytes(choices + bad[2], padded));
    ASSERT_TRUE(write_bytes(choices + bad[3], zero_size));

    const std::wstring shown = place(L"Bild.jpg", fixture(L"mm.jpg"));
    const std::wstring link = folder_ + L"verknüpft.jpg";
    ASSERT_TRUE(CreateHardLinkW(link.c_str(), shown.c_str(), nullptr));
    // Answers in click order: four bad choices, the PNG, tiny.jpg, then the hard link and a name
    // differing in case for the two copy saves.
    for (const std::wstring& name : bad)
        files_.answers.push_back(choices + name);
    files_.answers.push_back(fixtures_ + L"preview.png");
    files_.answers.push_back(fixtures_ + L"tiny.jpg");
    files_.answers.push_back(link);
    files_.answers.push_back(folder_ + L"bild.JPG");
    std::vector<std::wstring> infos;
    Script script;
    script.thumb = [&](HWND dialog) {
        // Each bad choice is refused with kBadReplacement and leaves the info line as it was.
        for (size_t i = 0; i < 4; ++i) {
            click(dialog, METATHUMB_ID_REPLACE);
            infos.push_back(item_text(dialog, METATHUMB_ID_INFO));
        }
        // With no valid replacement yet, saving a copy stays disabled.
        EXPECT_FALSE(enabled(dialog, METATHUMB_ID_SAVE_COPY));
        // A PNG is shown, and refused when the copy is built.
        click(dialog, METATHUMB_ID_REPLACE);
        infos.push_back(item_text(dialog, METATHUMB_ID_INFO));
        // The PNG copy is refused with kDoesNotFit before any save dialog, so no answer is used.
        click(dialog, METATHUMB_ID_SAVE_COPY);
        // The shown file under other names.
        click(dialog, METATHUMB_ID_REPLACE);
        click(dialog, METATHUMB_ID_SAVE_COPY);
        // Both copy saves aim at the shown file under other names and are refused with kOtherName.
        click(dialog, METATHUMB_ID_SAVE_COPY);
    };
    open(shown, &script);
    const std::wstring unchanged = L"Eingebettetes JPEG: 16 × 12 Pixel, " + std::to_wstring(thumb.size()) + L" Bytes";
    EXPECT_EQ(infos, (std::vector<std::wstring>{unchanged, unchanged, unchanged, unchanged,
                                                L"Eingebettetes JPEG: 8 × 8 Pixel, " +
                                                    std::to_wstring(fixture(L"preview.png").size()) +
                                                    L" Bytes (geändert)"}));
    EXPECT_EQ(texts(), (std::vector<std::wstring>{kBadReplacement, kBadReplacement, kBadReplacement, kBadReplacement,
                                                  kDoesNotFit, kOtherName, kOtherName}));
    // Four bad choices, the PNG, tiny.jpg and two copy saves make 8 file dialogs; the PNG copy
    // opened none.
    EXPECT_EQ(files_.titles.size(), 8u) << "the PNG is refused before the save dialog";

    // EXIF blocks the copy cannot safely be written into.
    struct Crafted {
        const wchar_t* name;
        Shape shape;
        bool be;
    } const crafted[] = {
        {L"overlap.jpg", Shape::MakerNoteOverPreview, false},
        {L"loop.jpg", Shape::Loop, true},
        {L"huge.jpg", Shape::Huge, false},
    };
    for (const Crafted& c : crafted) {
        const Bytes source = crafted_jpeg(base, thumb, c.shape, c.be);
        files_ = {};
        // The second answer is never used, since the refusal comes before the save dialog.
        files_.answers = {fixtures_ + L"large.jpg", folder_ + L"kopie.jpg"};
        messages_.boxes.clear();
        Script refused;
        refused.thumb = [&](HWND dialog) {
            click(dialog, METATHUMB_ID_REPLACE);
            click(dialog, METATHUMB_ID_SAVE_COPY);
        };
        open(place(c.name, source), &refused);
        // The preview dialog opens for each block, Loop's too though it has no preview.
        EXPECT_EQ(refused.thumbs, 1) << static_cast<int>(c.shape);
        EXPECT_EQ(texts(), (std::vector<std::wstring>{kDoesNotFit})) << static_cast<int>(c.shape);
        EXPECT_EQ(files_.titles.size(), 1u) << "refused before the save dialog";
    }
    // Only the shown files, the choices folder and the link remain.
    EXPECT_EQ(atomic_folder_names(folder_),
              (std::vector<std::wstring>{L"Bild.jpg", L"choices", L"huge.jpg", L"loop.jpg", L"overlap.jpg",
                                         L"verknüpft.jpg"}))
        << "nothing written, no temporary file";
}

TEST_F(MetaThumbDialogTest, EditAppliesAnEffectAndClosingAsks)
{
    const std::wstring shown = place(L"Bild.jpg", fixture(L"mm.jpg"));
    const std::wstring copy = folder_ + L"bearbeitet.jpg";
    files_.answers = {copy};
    Bytes edited;
    std::wstring info;
    int effects = 0;
    Script script;
    script.effects = [&](HWND dialog) {
        ++effects;
        // LB_SETCURSEL sends no notification, so LBN_SELCHANGE is sent by hand for the dialog to
        // react to the selection.
        SendDlgItemMessageW(dialog, IDC_EFFECT_LIST, LB_SETCURSEL, EFFECT_SEPIA, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_EFFECT_LIST, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_EFFECT_LIST)));
        click(dialog, IDOK);
    };
    script.thumb = [&](HWND dialog) {
        click(dialog, METATHUMB_ID_EDIT);
        // Read right after the effects dialog closed, so preview holds the edited JPEG.
        const MetaThumbJob* t = thumb_of(dialog);
        ASSERT_NE(t->preview, nullptr);
        edited.assign(t->preview, t->preview + t->preview_length);
        info = item_text(dialog, METATHUMB_ID_INFO);
        // No keeps the dialog open; the answer is then set to OK so the save message is
        // acknowledged.
        messages_.answer = IDNO;
        click(dialog, IDCANCEL);
        messages_.answer = IDOK;
        click(dialog, METATHUMB_ID_SAVE_COPY);
    };
    open(shown, &script);
    EXPECT_EQ(effects, 1);
    ASSERT_GT(edited.size(), 4u);
    EXPECT_LE(edited.size(), 65000u);
    EXPECT_EQ(info, L"Eingebettetes JPEG: 16 × 12 Pixel, " + std::to_wstring(edited.size()) + L" Bytes (geändert)");
    ASSERT_EQ(messages_.boxes.size(), 2u);
    EXPECT_EQ(messages_.boxes[0].text, L"Nicht gespeicherte Änderungen verwerfen?");
    EXPECT_EQ(messages_.boxes[0].caption, L"JPEG-Vorschaubild");
    // The low four bits of the box type hold its button set.
    EXPECT_EQ(messages_.boxes[0].type & 0xF, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(messages_.boxes[1].text, kSaved) << "No kept the dialog open";
    EXPECT_EQ(embedded_preview(file_bytes(copy)), edited);

    // Sepia turned the green preview brown: red now above green.
    Gdiplus::GpImage* image = nullptr;
    ASSERT_TRUE(decode_bitmap_from_memory(edited.data(), edited.size(), &image));
    ImageLock lock;
    PixelView view;
    ASSERT_TRUE(image_lock_view(image, kImageLockRead, &lock, &view));
    // Pixel (8, 6) of a 32-bit view, 4 bytes per pixel, so pixel[2] is red and pixel[1] green.
    const uint8_t* pixel = view.data + 6 * view.stride + 8 * 4;  // B G R A
    EXPECT_GT(pixel[2], pixel[1]) << "red " << int(pixel[2]) << " green " << int(pixel[1]);
    image_unlock_view(&lock);
    image_dispose(image);
}

// An edit whose JPEG passes 65,000 bytes: refused, and the picture before
// the edit (a replacement here) is shown again and stays the new preview.
TEST_F(MetaThumbDialogTest, EditTooLargeForExifRestoresThePicture)
{
    const Bytes flat = fixture(L"flat.jpg");
    ASSERT_LT(flat.size(), 65000u);
    // The one answer is the replacement: 1000 × 800 pixels yet under 65,000 bytes.
    files_.answers = {fixtures_ + L"flat.jpg"};
    std::wstring before, after;
    Bytes kept;
    Script script;
    script.effects = [](HWND dialog) {
        // Noise on the flat picture must push the encoded size past 65,000 bytes, which the dialog
        // refuses.
        SendDlgItemMessageW(dialog, IDC_EFFECT_LIST, LB_SETCURSEL, EFFECT_NOISE, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_EFFECT_LIST, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_EFFECT_LIST)));
        click(dialog, IDOK);
    };
    script.thumb = [&](HWND dialog) {
        click(dialog, METATHUMB_ID_REPLACE);
        before = item_text(dialog, METATHUMB_ID_INFO);
        click(dialog, METATHUMB_ID_EDIT);
        after = item_text(dialog, METATHUMB_ID_INFO);
        const MetaThumbJob* t = thumb_of(dialog);
        kept.assign(t->preview, t->preview + t->preview_length);
        // Width and height still describe the replacement, not the refused edit.
        EXPECT_EQ(t->width, 1000u);
        EXPECT_EQ(t->height, 800u);
    };
    open(place(L"Bild.jpg", fixture(L"mm.jpg")), &script);
    EXPECT_EQ(before, L"Eingebettetes JPEG: 1000 × 800 Pixel, " + std::to_wstring(flat.size()) + L" Bytes (geändert)");
    EXPECT_EQ(after, before);
    EXPECT_EQ(kept, flat);
    EXPECT_EQ(texts(), (std::vector<std::wstring>{L"Das bearbeitete Vorschaubild passt nicht in den EXIF-Block."}));
}

// A preview that the locator accepts (FF D8 ... FF D9) but that does not
// decode: the box says so and the dialog stays shut.
TEST_F(MetaThumbDialogTest, UndecodablePreviewIsNamed)
{
    // Start marker at 0, end marker at 62, zeros between: enough for the locator, not for a
    // decoder.
    Bytes fake(64, 0);
    fake[0] = 0xFF;
    fake[1] = 0xD8;
    fake[62] = 0xFF;
    fake[63] = 0xD9;
    Script script;
    open(place(L"kaputt.jpg", crafted_jpeg(fixture(L"base.jpg"), fake, Shape::MakerNote, false)), &script);
    // The dialog never opens; only the message box appears.
    EXPECT_EQ(script.thumbs, 0);
    ASSERT_EQ(messages_.boxes.size(), 1u);
    EXPECT_EQ(messages_.boxes[0].text, L"Das eingebettete Vorschaubild konnte nicht dekodiert werden.");
    EXPECT_EQ(messages_.boxes[0].caption, L"JPEG-Vorschaubild");
}

// The picture box: white, the preview enlarged by the smaller ratio and
// centred, every pixel one of the preview's (nearest neighbour, no blend).
TEST_F(MetaThumbDialogTest, DrawingEnlargesCentredWithoutBlending)
{
    Gdiplus::GpImage* image = nullptr;
    ASSERT_TRUE(image_create_argb32(2, 1, &image));
    ImageLock lock;
    PixelView view;
    ASSERT_TRUE(image_lock_view(image, kImageLockWrite, &lock, &view));
    const uint8_t pixels[8] = {0, 0, 255, 255, 255, 0, 0, 255};  // red, blue (B G R A)
    std::memcpy(view.data, pixels, 8);
    ASSERT_TRUE(image_unlock_view(&lock));
    MemoryDib dib(50, 30);
    ASSERT_TRUE(dib.ok());
    // Traced: scale is min(40 / 2, 30 / 1) = 20, so the picture is 40 × 20, centred at y 5 to 24
    // and x 5 to 44.
    const RECT box = {5, 0, 45, 30};  // 40 x 30: the width decides, 40 x 20 at y 5
    metathumb_draw(dib.dc(), &box, image);
    image_dispose(image);
    // Columns 2 and 47 lie outside the box and must keep 0x123456.
    EXPECT_EQ(dib.at(2, 15), 0x123456u) << "nothing outside the box";
    EXPECT_EQ(dib.at(47, 15), 0x123456u) << "nothing outside the box";
    // Wine's GDI+ places the picture one pixel lower and further right than
    // the rectangle it is given and loses its last row; Windows does not.
    // Both are accepted here.
    int left = 50, top = 30, right = -1, bottom = -1, split = -1;
    for (int y = 0; y < 30; ++y)
        for (int x = 5; x < 45; ++x) {
            const uint32_t c = dib.at(x, y);
            // 0xFF0000 is the red source pixel and 0x0000FF the blue one; any other colour means
            // blending or filtering.
            ASSERT_TRUE(c == 0xFFFFFFu || c == 0xFF0000u || c == 0x0000FFu) << "blended at " << x << "," << y;
            if (c == 0xFFFFFFu)
                continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
            if (c == 0x0000FFu && (split < 0 || x < split))
                split = x;
        }
    EXPECT_TRUE(top == 5 || top == 6) << top;
    EXPECT_TRUE(bottom == 24 || bottom == 23) << bottom << ": 20 rows, the width decides";
    EXPECT_TRUE(left == 5 || left == 6) << left;
    EXPECT_EQ(right, 44);
    // Each source pixel spans 20 columns, so blue starts 20 past the left edge.
    EXPECT_EQ(split, left + 20) << "each source pixel 20 wide";
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            ASSERT_EQ(dib.at(x, y), x < split ? 0xFF0000u : 0x0000FFu) << x << "," << y;
}

// Torn writes through the save's file seam: the target stays as it was, no
// temporary file, every handle closed.
TEST_F(MetaThumbDialogTest, FailedWritesKeepTheTargetWhole)
{
    const std::wstring shown = place(L"Bild.jpg", fixture(L"mm.jpg"));
    const std::wstring target = folder_ + L"ziel.jpg";
    for (AtomicFault fault : {FAULT_WRITE, FAULT_SHORT_WRITE, FAULT_FLUSH, FAULT_MOVE}) {
        // Seeds the target with "alt" so a torn write would show.
        ASSERT_TRUE(atomic_write_plain(target, "alt"));
        // One plan for each save: the original preview, then the copy.
        AtomicFaultRecorder original({fault, 1, ERROR_ACCESS_DENIED, nullptr});
        AtomicFaultRecorder copy({fault, 1, ERROR_ACCESS_DENIED, nullptr});
        files_ = {};
        // The target for the original, tiny.jpg as the replacement, then the same target for the
        // copy.
        files_.answers = {target, fixtures_ + L"tiny.jpg", target};
        messages_.boxes.clear();
        Script script;
        script.thumb = [&](HWND dialog) {
            // The file calls are swapped between the two saves, so each runs under its own plan.
            metathumb_set_file_calls(&original.calls);
            click(dialog, METATHUMB_ID_SAVE_ORIGINAL);
            metathumb_set_file_calls(&copy.calls);
            click(dialog, METATHUMB_ID_REPLACE);
            click(dialog, METATHUMB_ID_SAVE_COPY);
        };
        open(shown, &script);
        metathumb_set_file_calls(nullptr);
        // Both plans must have fired, or the check of the target would prove nothing.
        EXPECT_TRUE(original.fired && copy.fired) << fault;
        EXPECT_EQ(texts(), (std::vector<std::wstring>{L"Speichern fehlgeschlagen.", L"Speichern fehlgeschlagen."}))
            << fault;
        EXPECT_EQ(test_read_file(target), "alt") << fault;
        EXPECT_EQ(atomic_folder_names(folder_), (std::vector<std::wstring>{L"Bild.jpg", L"ziel.jpg"})) << fault;
        // Every handle the saves opened was closed despite the failure.
        EXPECT_EQ(original.opened, original.closed) << fault;
        EXPECT_EQ(copy.opened, copy.closed) << fault;
    }
}

// Captures of the dialog in both languages (test-output\exif-thumb-*.png).
TEST_F(MetaThumbDialogTest, CapturesInGermanAndEnglish)
{
    const std::wstring shown = place(L"Bild.jpg", fixture(L"mm.jpg"));
    CreateDirectoryW(test_output_dir().c_str(), nullptr);
    struct Language {
        int english;
        const wchar_t* file;
        const wchar_t* info;
        const wchar_t* save;
    } const languages[] = {
        {0, L"exif-thumb-de.png", L"Eingebettetes JPEG: 16 × 12 Pixel, ", L"JPEG-Kopie speichern..."},
        {1, L"exif-thumb-en.png", L"Embedded JPEG: 16 × 12 pixels, ", L"Save JPEG copy..."},
    };
    for (const Language& l : languages) {
        // Set before opening, so the dialog is built with that language's texts.
        settings_set_language(l.english);
        Script script;
        script.thumb = [&](HWND dialog) {
            // Shows the dialog and handles messages for about 200 ms so it is painted before the
            // capture.
            ShowWindow(dialog, SW_SHOW);
            SetForegroundWindow(dialog);
            for (int i = 0; i < 10; ++i) {
                MSG message;
                while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
                Sleep(20);
            }
            // rfind at position 0 checks that the info line starts with the expected prefix.
            EXPECT_EQ(item_text(dialog, METATHUMB_ID_INFO).rfind(l.info, 0), 0u) << item_text(dialog, METATHUMB_ID_INFO);
            EXPECT_EQ(item_text(dialog, METATHUMB_ID_SAVE_COPY), l.save);
            EXPECT_TRUE(gui_capture_png(dialog, test_output_dir() + l.file));
        };
        open(shown, &script);
    }
    // Restores German for the tests that follow.
    settings_set_language(0);
}

}  // namespace
