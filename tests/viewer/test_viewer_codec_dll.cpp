// The viewer with a rejected HEIC codec DLL: opening a HEIC file shows the
// rejection message, and the image shown before stays.
#include <gtest/gtest.h>

#include <string>

#include "decode/codec_dlls.h"
#include "decode/codec_dlls_setup.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_state.h"

namespace {

// The empty subclass gives these tests their own fixture name on top of the window fixture.
class ViewerCodecDll : public ViewerWindowTest {};

TEST_F(ViewerCodecDll, RejectedHeicDllShowsItsMessageAndKeepsTheShownImage)
{
    const std::wstring folder = test_temp_dir(L"viewer_codec_dll");
    const std::wstring png = write_png(folder, L"before.png", 20, 10);
    // A 20 x 10 PNG is opened first; pump lets its loading finish before the path is checked.
    ASSERT_EQ(viewer_open_path(png.c_str()), 1);
    pump(200);
    ASSERT_STREQ(g_viewer.path, png.c_str());

    // The fake codec under the HEIC name, but no digest given: rejected.
    const std::wstring codecs = folder + L"codecs\\";
    ASSERT_TRUE(CreateDirectoryW(codecs.c_str(), nullptr));
    // The fake codec is copied under the version-carrying HEIC file name into a codecs subfolder.
    ASSERT_TRUE(CopyFileW((test_bin_dir() + L"velisk_fake_heic.dll").c_str(), (codecs + L"VLHEIC_1.23.7.dll").c_str(),
                          FALSE));
    CodecDllSetup setup;
    setup.folder = codecs.c_str();
    // The setup points codec loading at that folder without a digest, which the test expects to
    // end in rejection.
    decode_codec_dlls_use_setup(&setup);
    const std::wstring heic = folder + L"photo.heic";
    // The length 24 is given because the text holds NULs. The literal is split after \x18 so the
    // hex escape does not take the following 'f' as a digit.
    ASSERT_TRUE(test_write_file(heic, std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24)));

    ModalRecorder recorder;
    viewer_open_path(heic.c_str());
    pump(300);
    const uint32_t state = decode_heic_dll_state();
    // The default setup is restored right after the state is read, before any assertion can return
    // early.
    decode_codec_dlls_use_setup(nullptr);

    EXPECT_EQ(state, static_cast<uint32_t>(DECODE_CODEC_REJECTED));
    ASSERT_EQ(recorder.boxes.size(), 1u);
    // rfind at position 0 checks that the message starts with the rejection text.
    EXPECT_EQ(recorder.boxes[0].text.rfind(L"HEIC-DLL abgewiesen.", 0), 0u) << "the rejection, not a generic failure";
    EXPECT_STREQ(g_viewer.path, png.c_str()) << "the image shown before stays";
    EXPECT_NE(g_viewer.image, nullptr);
    EXPECT_EQ(g_viewer.width, 20u);
    EXPECT_EQ(g_viewer.height, 10u);
    DestroyWindow(window_);
    window_ = nullptr;
    test_remove_tree(folder);
}

}  // namespace
