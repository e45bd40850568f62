// The offer to correct a file's extension after the viewer opened it.
#include <gtest/gtest.h>

#include <string>

#include "core/ui_text.h"
#include "tests/decode/decode_win_support.h"
#include "tests/support/test_paths.h"
#include "viewer/playback_rules.h"
#include "viewer/viewer_load.h"
#include "viewer/viewer_state.h"

namespace {

// GetFileAttributesW gives INVALID_FILE_ATTRIBUTES when the path cannot be queried, so a missing
// file reads as false.
bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

// The same misnamed file is opened twice: first the offer is declined, then accepted, and each
// time exactly one box is recorded.
TEST(DecodeRename, PngNamedJpgIsOfferedAndRenamed)
{
    const std::wstring folder = test_temp_dir(L"rename");
    const std::wstring old_path = folder + L"photo.jpg", new_path = folder + L"photo.png";
    // With its last argument TRUE, CopyFileW fails instead of overwriting, so a file already at
    // the target stops the test here.
    ASSERT_TRUE(CopyFileW(decode_fixture(L"png8-rgba.png").c_str(), old_path.c_str(), TRUE));
    {
        ModalRecorder boxes(IDNO);
        ASSERT_TRUE(decode_sniff_and_open(old_path.c_str()));
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, L"Dateiendung korrigieren");
        EXPECT_EQ(boxes.boxes[0].text, L"Der Inhalt von \"photo.jpg\" ist png, die Dateiendung stimmt jedoch nicht "
                                       L"überein.\r\n\r\nIn \"photo.png\" umbenennen?");
        // MB_DEFBUTTON2 makes No the default button, so pressing Enter keeps the old name.
        EXPECT_EQ(boxes.boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
        EXPECT_TRUE(exists(old_path));  // declined: nothing changes
        EXPECT_EQ(std::wstring(g_viewer.path), old_path);
    }
    {
        ModalRecorder boxes(IDYES);
        // The name still ends in .jpg after the decline, so opening it again brings the same
        // offer.
        ASSERT_TRUE(decode_sniff_and_open(old_path.c_str()));
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_FALSE(exists(old_path));
        EXPECT_TRUE(exists(new_path));
        EXPECT_EQ(std::wstring(g_viewer.path), new_path);
    }
    // The viewer is reset before the folder is removed, since the shown image may still refer to
    // the renamed file.
    decode_test_reset_viewer();
    test_remove_tree(folder);
}

TEST(DecodeRename, ExistingTargetIsNeverReplaced)
{
    const std::wstring folder = test_temp_dir(L"rename-existing");
    const std::wstring old_path = folder + L"photo.jpg", new_path = folder + L"photo.png";
    ASSERT_TRUE(CopyFileW(decode_fixture(L"png8-rgba.png").c_str(), old_path.c_str(), TRUE));
    // A different file already takes the name the rename would choose.
    ASSERT_TRUE(CopyFileW(decode_fixture(L"orient-1.jpg").c_str(), new_path.c_str(), TRUE));
    ModalRecorder boxes(IDYES);
    ASSERT_TRUE(decode_sniff_and_open(old_path.c_str()));
    // Two boxes are expected: the offer, answered Yes, and then the refusal.
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text, L"Die Datei konnte nicht umbenannt werden. Eine vorhandene Datei wird nicht "
                                   L"überschrieben.");
    // MB_ICONMASK keeps only the icon bits, so the button flags of the box do not affect the
    // comparison.
    EXPECT_EQ(boxes.boxes[1].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_TRUE(exists(old_path));
    EXPECT_EQ(std::wstring(g_viewer.path), old_path);
    decode_test_reset_viewer();
    test_remove_tree(folder);
}

TEST(DecodeRename, OfferAndRefusalSpeakEnglish)
{
    const std::wstring folder = test_temp_dir(L"rename-english");
    const std::wstring old_path = folder + L"photo.jpg", new_path = folder + L"photo.png";
    ASSERT_TRUE(CopyFileW(decode_fixture(L"png8-rgba.png").c_str(), old_path.c_str(), TRUE));
    ASSERT_TRUE(CopyFileW(decode_fixture(L"orient-1.jpg").c_str(), new_path.c_str(), TRUE));
    // The language flag is set back before any ASSERT can leave the test, so a failure here does
    // not leave English switched on for later tests.
    g_ui_english.exchange(1);
    ModalRecorder boxes(IDYES);
    const bool opened = decode_sniff_and_open(old_path.c_str());
    g_ui_english.exchange(0);
    ASSERT_TRUE(opened);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].caption, L"Correct filename extension");
    EXPECT_EQ(boxes.boxes[0].text, L"The contents of \"photo.jpg\" are png, but the filename extension is "
                                   L"different.\r\n\r\nRename to \"photo.png\"?");
    // The refusal carries the same caption as the offer.
    EXPECT_EQ(boxes.boxes[1].caption, L"Correct filename extension");
    EXPECT_EQ(boxes.boxes[1].text, L"The file could not be renamed. An existing file will not be overwritten.");
    decode_test_reset_viewer();
    test_remove_tree(folder);
}

TEST(DecodeRename, MatchingNamesAreNotOffered)
{
    const std::wstring folder = test_temp_dir(L"rename-none");
    struct Case {
        const wchar_t* fixture;
        const wchar_t* name;
    } const cases[] = {
        {L"png8-rgba.png", L"photo.apng"}, {L"png8-rgba.png", L"photo.PNG"}, {L"orient-1.jpg", L"photo.jfif"},
        {L"pages.tif", L"scan.tif"},  // TIFF is not recognised by content: nothing to correct
    };
    // In each case the extension already fits the content, either in another letter case or as
    // another accepted extension for the format, so no box may appear and the file keeps its name.
    for (const Case& c : cases) {
        const std::wstring path = folder + c.name;
        ASSERT_TRUE(CopyFileW(decode_fixture(c.fixture).c_str(), path.c_str(), TRUE));
        ModalRecorder boxes(IDYES);
        EXPECT_TRUE(decode_sniff_and_open(path.c_str()));
        EXPECT_TRUE(boxes.boxes.empty()) << std::string(c.name, c.name + wcslen(c.name));
        EXPECT_TRUE(exists(path));
    }
    // Without an extension ".png" is appended.
    const std::wstring bare = folder + L"picture";
    ASSERT_TRUE(CopyFileW(decode_fixture(L"png8-rgba.png").c_str(), bare.c_str(), TRUE));
    // This recorder is created after the loop has finished, so only the box for the bare name is
    // counted.
    ModalRecorder boxes(IDYES);
    EXPECT_TRUE(decode_sniff_and_open(bare.c_str()));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // The Yes answer turned "picture" into "picture.png".
    EXPECT_TRUE(exists(bare + L".png"));
    decode_test_reset_viewer();
    test_remove_tree(folder);
}

// A GIF named .jpg: the shown image may hold its file open, so the rename
// can take the detour of detaching the picture from the file. The animation
// goes on under the new name either way.
TEST(DecodeRename, AnimatedGifPlaysOnAfterTheRename)
{
    const std::wstring folder = test_temp_dir(L"rename-gif");
    const std::wstring old_path = folder + L"clip.jpg", new_path = folder + L"clip.gif";
    ASSERT_TRUE(CopyFileW(decode_fixture(L"anim3.gif").c_str(), old_path.c_str(), TRUE));
    ModalRecorder boxes(IDYES);
    ASSERT_TRUE(decode_sniff_and_open(old_path.c_str()));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(exists(new_path));
    EXPECT_EQ(std::wstring(g_viewer.path), new_path);
    // A non-null frame list shows the file was loaded as an animation rather than as a single
    // picture.
    ASSERT_NE(g_viewer.gif_frames, nullptr);
    uint32_t next = 0;
    // A result of 1 with frame 1 as the next one shows the animation still advances after the
    // rename.
    EXPECT_EQ(viewer_gif_next_frame(g_viewer.gif_frames, g_viewer.image, &next), 1) << "the animation froze";
    EXPECT_EQ(next, 1u);
    decode_test_reset_viewer();
    test_remove_tree(folder);
}
