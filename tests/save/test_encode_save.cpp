// Saving an image in every save format through the wait dialog: what each
// format keeps of transparency, the background colour of the flattened
// formats, that a stream GDI+ cannot read back never replaces a file, a
// cancel during the save, and HEIC through the codec DLL (absent, a
// stand-in codec, and a fake DLL that passed its digest).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/cancel_flag.h"
#include "core/settings.h"
#include "core/settings_catalog.h"
#include "core/ui_modal.h"
#include "decode/codec_dlls.h"
#include "decode/codec_dlls_setup.h"
#include "decode/decode_load.h"
#include "image/image_gdiplus.h"
#include "resources/resource_ids.h"
#include "save/encode_formats.h"
#include "save/encode_library.h"
#include "save/save_image.h"
#include "tests/decode/codec_test_dll.h"
#include "tests/decode/decode_win_support.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/save/atomic_test_files.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/test_paths.h"

using Gdiplus::GpImage;

namespace {

// kGreen carries alpha 0xFF in its top byte, so it is opaque. kClear has alpha 0, so the right
// half is checked by its alpha or against the fill colour.
constexpr uint32_t kGreen = 0xFF20C040, kClear = 0x00000000;

// 16 x 16: the left half opaque green, the right half fully transparent.
GpImage* half_transparent()
{
    // Row-major with 16 pixels per row, hence the index y * 16 + x. Columns 0 to 7 are green and 8
    // to 15 transparent, and the tests sample x = 3 and x = 12 on row 8.
    std::vector<uint32_t> pixels(16 * 16);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            pixels[y * 16 + x] = x < 8 ? kGreen : kClear;
    return test_bitmap_argb(16, 16, pixels);
}

// Whether this GDI+ writes a GIF from a 32-bit bitmap that it can read back.
bool gdiplus_saves_gif()
{
    GpImage* image = half_transparent();
    IStream* stream = nullptr;
    // TRUE hands the HGLOBAL to the stream, so the Release below also frees the memory.
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    const CLSID gif = {0x557CF402, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    bool readable = false;
    // The image is encoded with the gif CLSID and no encoder parameters. Reading back is tried
    // only when that save reports Ok.
    if (Gdiplus::DllExports::GdipSaveImageToStream(image, stream, &gif, nullptr) == Gdiplus::Ok) {
        const LARGE_INTEGER start = {};
        // After the save the stream position sits at the end of the data. Without seeking back to
        // 0, the load would start reading past what was written.
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
        GpImage* back = nullptr;
        // An image counts as readable only when the call returns Ok and also yields an image
        // pointer.
        readable = Gdiplus::DllExports::GdipLoadImageFromStream(stream, &back) == Gdiplus::Ok && back;
        image_dispose(back);
    }
    stream->Release();
    image_dispose(image);
    return readable;
}

// Each test gets its own folder through AtomicTempDir. SetUp keeps the user's cut fill colour, and
// TearDown writes it back, so the red used here does not stay in the settings.
struct EncodeSaveTest : ::testing::Test {
    AtomicTempDir dir{L"encode-save"};
    DWORD saved_fill = 0;
    void SetUp() override
    {
        saved_fill = settings_read_catalog(SETTING_CUT_FILL_COLOR);
        // COLORREF 0x0000FF is red: the flattened formats show red where the
        // image is transparent.
        settings_write_catalog(SETTING_CUT_FILL_COLOR, 0x0000FF);
    }
    void TearDown() override { settings_write_catalog(SETTING_CUT_FILL_COLOR, saved_fill); }
    int save(const std::wstring& path, GpImage* image, int format)
    {
        // The save gets no parent window and the running module as its instance. The tests expect
        // 1 when a file is written, 0 for a refused format or a failed encode, and -1 after a
        // message box or a cancel.
        return encode_save_image(nullptr, GetModuleHandleW(nullptr), path.c_str(), image, format);
    }
};

}  // namespace

// COLORREF stores 0x00BBGGRR, and the result is opaque ARGB 0xFFRRGGBB. For 0x123456 that means
// red 0x56, green 0x34 and blue 0x12, giving 0xFF563412.
TEST(EncodeSaveRules, BackgroundFromColorref)
{
    EXPECT_EQ(encode_background_from_colorref(0x0000FF), 0xFFFF0000u);
    EXPECT_EQ(encode_background_from_colorref(0xFF0000), 0xFF0000FFu);
    EXPECT_EQ(encode_background_from_colorref(0x123456), 0xFF563412u);
}

// PNG, TIFF, WebP and AVIF must keep the transparent half, while JPEG and BMP flatten it onto the
// red fill. JPEG gets a tolerance of 24 because it is lossy; the other formats must match exactly.
TEST_F(EncodeSaveTest, EveryFormatKeepsOrFlattensTransparency)
{
    const struct {
        int format;
        const wchar_t* name;
        bool keeps_alpha;
        int tolerance;
    } cases[] = {
        {ENCODE_FORMAT_PNG, L"a.png", true, 0},    {ENCODE_FORMAT_JPEG, L"a.jpg", false, 24},
        {ENCODE_FORMAT_BMP, L"a.bmp", false, 0},   {ENCODE_FORMAT_TIFF, L"a.tif", true, 0},
        {ENCODE_FORMAT_WEBP, L"a.webp", true, 0},  {ENCODE_FORMAT_AVIF, L"a.avif", true, 0},
    };
    GpImage* image = half_transparent();
    // The same source image is saved once per format into its own file. Each file is then loaded
    // back the way output is decoded.
    for (const auto& c : cases) {
        const std::wstring path = dir.path + c.name;
        ASSERT_EQ(save(path, image, c.format), 1) << c.format;
        GpImage* back = nullptr;
        ASSERT_TRUE(decode_load_for_output(path.c_str(), nullptr, &back)) << c.format;
        EXPECT_TRUE(decode_test_near(test_pixel(back, 3, 8), kGreen, c.tolerance)) << c.format;
        const uint32_t right = test_pixel(back, 12, 8);
        // For formats that keep transparency, only the alpha of the right half is checked, since
        // the colour channels of a fully transparent pixel are not compared.
        if (c.keeps_alpha)
            EXPECT_EQ(right >> 24, 0u) << c.format << ": transparency kept";
        else
            EXPECT_TRUE(decode_test_near(right, 0xFFFF0000, c.tolerance)) << c.format << ": the cut fill colour";
        image_dispose(back);
    }
    // Six cases write six files. Any further name in the folder would be a temporary file the save
    // left behind.
    EXPECT_EQ(atomic_folder_names(dir.path).size(), 6u) << "no temporary file left";
    image_dispose(image);
}

TEST_F(EncodeSaveTest, GifIsSavedOnlyWhenItReadsBack)
{
    const std::wstring path = dir.path + L"a.gif";
    ASSERT_TRUE(atomic_write_plain(path, "the old file"));
    GpImage* image = half_transparent();
    // The expectation depends on this GDI+. If its GIF reads back, the save must succeed and show
    // the red fill within 8. Otherwise the save must return 0 and leave the earlier content in
    // place.
    if (gdiplus_saves_gif()) {
        EXPECT_EQ(save(path, image, ENCODE_FORMAT_GIF), 1);
        GpImage* back = nullptr;
        ASSERT_TRUE(decode_load_for_output(path.c_str(), nullptr, &back));
        EXPECT_TRUE(decode_test_near(test_pixel(back, 12, 8), 0xFFFF0000, 8));
        image_dispose(back);
    } else {
        // This GDI+ reports success for a GIF nothing can read.
        EXPECT_EQ(save(path, image, ENCODE_FORMAT_GIF), 0);
        bool exists = false;
        EXPECT_EQ(atomic_read_plain(path, &exists), "the old file");
    }
    // In either branch the folder holds only a.gif, so no temporary file remains.
    EXPECT_EQ(atomic_folder_names(dir.path).size(), 1u);
    image_dispose(image);
}

TEST_F(EncodeSaveTest, OutsideTheFormatsNothingIsWritten)
{
    GpImage* image = half_transparent();
    // Format numbers 0 and 9 lie outside the formats. Both saves return 0 and nothing at all is
    // written.
    EXPECT_EQ(save(dir.path + L"a.png", image, 0), 0);
    EXPECT_EQ(save(dir.path + L"a.png", image, 9), 0);
    EXPECT_TRUE(atomic_folder_names(dir.path).empty());
    image_dispose(image);
}

namespace {

// A stand-in HEIC codec: answers ready, returns a fixed block, or an error,
// or waits for the cancel of the save before it answers.
struct StandInCodec {
    // mode chooses how stand_in_encode answers. The width, height, stride and quality fields
    // record what the save passed in. given keeps the pointer handed out, so stand_in_release can
    // check it gets back the same block.
    enum Mode { kBytes, kError, kWaitForCancel } mode = kBytes;
    std::string bytes = "heic stand-in bytes";
    uint32_t width = 0, height = 0, stride = 0;
    int32_t quality = 0;
    void* given = nullptr;
    // Counts the calls to stand_in_release; the tests read it through load().
    std::atomic<int> released{0};
};
// The encoder calls take no context argument. They reach the current test's StandInCodec through
// this pointer, which HeicSaveTest sets in SetUp and clears in TearDown.
StandInCodec* g_codec = nullptr;

uint32_t ready_state() { return DECODE_CODEC_READY; }

int stand_in_encode(const uint8_t*, uint32_t width, uint32_t height, uint32_t stride, int32_t quality,
                    HeicEncodedData* out)
{
    g_codec->width = width;
    g_codec->height = height;
    g_codec->stride = stride;
    g_codec->quality = quality;
    // Polls every 5 ms until a cancel is requested, then falls through to the kBytes answer. A
    // cancelled save therefore still receives a block it must give back.
    if (g_codec->mode == StandInCodec::kWaitForCancel)
        while (!ui_cancel_requested())
            Sleep(5);
    if (g_codec->mode == StandInCodec::kError) {
        // An error answer is a nonzero result with null data and size 0, so there is nothing to
        // release.
        out->data = nullptr;
        out->size = 0;
        return 5;
    }
    // Hands out the string's own buffer without allocating anything. The release therefore only
    // checks and counts.
    out->data = g_codec->given = const_cast<char*>(g_codec->bytes.data());
    out->size = g_codec->bytes.size();
    return 0;
}

void stand_in_release(void* data, uint64_t size)
{
    // The release must come back with exactly the pointer and size that stand_in_encode handed
    // out.
    EXPECT_EQ(data, g_codec->given);
    EXPECT_EQ(size, g_codec->bytes.size());
    g_codec->released++;
}

// The functions sit in the order the struct expects: the state query, the encoder, then the
// release.
const HeicEncoderCalls kStandInCalls = {ready_state, stand_in_encode, stand_in_release};

// Answers dialog 211 with Save (quality typed in), and cancels the wait
// dialog when asked to.
struct DialogAnswers {
    const wchar_t* quality = L"61";
    bool cancel_wait = false;
    int options_shown = 0;
};

// The options dialog is recognised by its quality field: the typed quality is filled in and OK is
// posted. Because the click is posted, the dialog handles it in its own message loop after the
// hook returns. Any other dialog is the wait dialog, which is cancelled only when cancel_wait is
// set.
void answer_dialogs(void* context, HWND dialog)
{
    DialogAnswers* answers = static_cast<DialogAnswers*>(context);
    if (GetDlgItem(dialog, IDC_SAVE_OPTIONS_QUALITY)) {
        answers->options_shown++;
        SetDlgItemTextW(dialog, IDC_SAVE_OPTIONS_QUALITY, answers->quality);
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    } else if (answers->cancel_wait) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
}

// SetUp runs the base first, so the fill colour is saved before the codec and dialog hooks go in.
// TearDown removes the hooks first and calls the base last.
struct HeicSaveTest : EncodeSaveTest {
    StandInCodec codec;
    DialogAnswers answers;
    void SetUp() override
    {
        EncodeSaveTest::SetUp();
        g_codec = &codec;
        encode_set_heic_calls(&kStandInCalls);
        ui_modal_set_dialog_hook(answer_dialogs, &answers);
    }
    void TearDown() override
    {
        ui_modal_set_dialog_hook(nullptr, nullptr);
        encode_set_heic_calls(nullptr);
        g_codec = nullptr;
        EncodeSaveTest::TearDown();
    }
};

}  // namespace

TEST_F(EncodeSaveTest, HeicWithoutTheCodecSaysSoAndSavesNothing)
{
    // This test needs the real HEIC codec to be not ready; otherwise the message path below would
    // not be reached.
    ASSERT_NE(decode_heic_dll_state(), static_cast<uint32_t>(DECODE_CODEC_READY));
    ModalRecorder boxes;
    GpImage* image = half_transparent();
    // Without a ready codec the save returns -1 after exactly one message box, which names the DLL
    // file it looked for, and writes nothing.
    EXPECT_EQ(save(dir.path + L"a.heic", image, ENCODE_FORMAT_HEIC), -1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, L"HEIC speichern");
    EXPECT_NE(boxes.boxes[0].text.find(L"VLHEIC_1.23.7.dll"), std::wstring::npos);
    EXPECT_TRUE(atomic_folder_names(dir.path).empty());
    image_dispose(image);
}

TEST_F(HeicSaveTest, TheCodecsBytesAreWrittenWholeAndGivenBack)
{
    GpImage* image = half_transparent();
    const std::wstring path = dir.path + L"a.heic";
    // The options dialog appears once, and the 61 typed there reaches the encoder. The stride of
    // 64 is 16 pixels at 4 bytes each.
    EXPECT_EQ(save(path, image, ENCODE_FORMAT_HEIC), 1);
    EXPECT_EQ(answers.options_shown, 1);
    EXPECT_EQ(codec.quality, 61);
    EXPECT_EQ(codec.width, 16u);
    EXPECT_EQ(codec.height, 16u);
    EXPECT_EQ(codec.stride, 64u);
    // A successful save hands the block back exactly once.
    EXPECT_EQ(codec.released.load(), 1);
    bool exists = false;
    // The file must hold the encoder's bytes exactly, with nothing added or cut.
    EXPECT_EQ(atomic_read_plain(path, &exists), codec.bytes);
    image_dispose(image);
}

TEST_F(HeicSaveTest, ACodecErrorKeepsTheOldFile)
{
    codec.mode = StandInCodec::kError;
    GpImage* image = half_transparent();
    const std::wstring path = dir.path + L"a.heic";
    ASSERT_TRUE(atomic_write_plain(path, "the old file"));
    // A nonzero encoder result makes the save return 0. The old content stays, and no temporary
    // file is left beside it.
    EXPECT_EQ(save(path, image, ENCODE_FORMAT_HEIC), 0);
    bool exists = false;
    EXPECT_EQ(atomic_read_plain(path, &exists), "the old file");
    EXPECT_EQ(codec.released.load(), 0) << "nothing to give back";
    EXPECT_EQ(atomic_folder_names(dir.path).size(), 1u);
    image_dispose(image);
}

TEST_F(HeicSaveTest, CancelDuringTheSaveKeepsTheOldFile)
{
    codec.mode = StandInCodec::kWaitForCancel;
    answers.cancel_wait = true;
    GpImage* image = half_transparent();
    const std::wstring path = dir.path + L"a.heic";
    ASSERT_TRUE(atomic_write_plain(path, "the old file"));
    // The wait dialog is cancelled while stand_in_encode is still waiting, and the save then
    // returns -1.
    EXPECT_EQ(save(path, image, ENCODE_FORMAT_HEIC), -1);
    bool exists = false;
    EXPECT_EQ(atomic_read_plain(path, &exists), "the old file");
    EXPECT_EQ(codec.released.load(), 1) << "the block is given back even when not written";
    EXPECT_EQ(atomic_folder_names(dir.path).size(), 1u);
    EXPECT_FALSE(ui_cancel_requested()) << "the global flag is cleared again";
    image_dispose(image);
}

// Save as HEIC through the real save path and a codec DLL that passed its
// digest (the fake built beside the tests): the file holds exactly the bytes
// the DLL handed out, and the block goes back to the DLL once.
TEST_F(EncodeSaveTest, HeicThroughTheCodecDllWritesExactlyItsBytes)
{
    // The fake DLL is copied into a private folder under the file name the loader looks for. Its
    // own digest becomes the accepted one, so this setup admits exactly that file.
    const std::wstring folder = dir.path + L"codec\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring dll = folder + L"VLHEIC_1.23.7.dll";
    ASSERT_TRUE(CopyFileW((test_bin_dir() + L"velisk_fake_heic.dll").c_str(), dll.c_str(), FALSE));
    const std::string digest = test_codec_file_digest(dll);
    // The digest string must be 64 characters long before it is handed to the setup.
    ASSERT_EQ(digest.size(), 64u);
    CodecDllSetup setup;
    setup.folder = folder.c_str();
    setup.heic_digests[0] = digest.c_str();
    // The setup keeps only pointers. folder and digest are locals that stay alive until
    // decode_codec_dlls_use_setup(nullptr) below.
    decode_codec_dlls_use_setup(&setup);
    DialogAnswers answers;
    ui_modal_set_dialog_hook(answer_dialogs, &answers);

    GpImage* image = half_transparent();
    const std::wstring path = dir.path + L"a.heic";
    const int result = save(path, image, ENCODE_FORMAT_HEIC);
    // The fake DLL's counters are read before the dialog hook and the setup are reset.
    const LONG frees = test_fake_codec_counter(L"VLHEIC_1.23.7.dll", "fake_codec_free_count");
    const LONG bad_frees = test_fake_codec_counter(L"VLHEIC_1.23.7.dll", "fake_codec_bad_free_count");
    ui_modal_set_dialog_hook(nullptr, nullptr);
    decode_codec_dlls_use_setup(nullptr);
    image_dispose(image);

    EXPECT_EQ(result, 1);
    EXPECT_EQ(answers.options_shown, 1);
    bool exists = false;
    // The fake writes "FAKEHEIC", the width, the height and the quality.
    EXPECT_EQ(atomic_read_plain(path, &exists), std::string("FAKEHEIC\x10\x10\x3D", 11));
    // The block goes back to the DLL once, and never in a form the DLL rejects.
    EXPECT_EQ(frees, 1);
    EXPECT_EQ(bad_frees, 0);
}
