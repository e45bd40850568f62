// File-type registration decisions: box states from a registry snapshot, the
// registration plan as a writer sees it, a failing step, and the OK checks
// of the settings dialog.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "viewer/filetype_registration_rules.h"

namespace {

// Converts a box id into its index in the bool arrays that filetype_boxes_from_snapshot fills and
// regplan_build reads.
int box_index(int id) { return filetype_box_index(id); }

// Copies the fixed array into a vector so that cases can compare it or index it by box.
std::vector<bool> boxes_for(const FileTypeSnapshot& snapshot)
{
    bool boxes[kFileTypeBoxCount];
    filetype_boxes_from_snapshot(&snapshot, boxes);
    return std::vector<bool>(boxes, boxes + kFileTypeBoxCount);
}

// Exact text match over filetype_rows, giving -1 when no row matches; callers index with the
// result directly, so they must name an extension that has a row.
int row_of(const wchar_t* extension)
{
    for (size_t i = 0; i < kFileTypeRowCount; ++i) {
        if (std::wstring(filetype_rows()[i].extension) == extension)
            return static_cast<int>(i);
    }
    return -1;
}

TEST(FileTypeBoxes, StatesFollowTheAssociationsOfEveryExtensionOfABox)
{
    FileTypeSnapshot none = {};
    for (bool on : boxes_for(none))
        EXPECT_TRUE(on) << "no earlier registration: every box starts checked";

    // Camera RAW with all 27 extensions associated, .png by its own ProgID,
    // .jpg through the shared image ProgID in another case, .gif by another
    // program, JPEG XR with one of its three extensions missing.
    FileTypeSnapshot snap = {};
    // reserve makes sure no push_back reallocates, so the c_str pointers already stored in the
    // snapshot stay valid.
    snap.capabilities_exist = true;
    std::vector<std::wstring> storage;
    storage.reserve(kFileTypeRowCount);
    for (size_t i = 0; i < kFileTypeRowCount; ++i) {
        const FileTypeRow& row = filetype_rows()[i];
        wchar_t progid[64];
        // The ProgID built by filetype_progid for each extension is the one the box check treats
        // as this program's own.
        ASSERT_TRUE(filetype_progid(row.extension, progid, 64));
        if (row.box == 3094 || row.box == 3005 || std::wstring(row.extension) == L".jxr" ||
            std::wstring(row.extension) == L".hdp")
            storage.push_back(progid);
        else if (row.box == 3002)
            storage.push_back(L"MARNOTH.VELISK.IMAGE");
        else if (row.box == 3006)
            storage.push_back(L"Other.Viewer.gif");
        else
            continue;
        // Rows skipped by continue keep the null pointer from the zero initialisation, which
        // counts as no association.
        snap.association[i] = storage.back().c_str();
    }
    std::vector<bool> boxes = boxes_for(snap);
    std::set<int> on;
    for (size_t i = 0; i < kFileTypeBoxCount; ++i) {
        if (boxes[i])
            on.insert(filetype_boxes()[i].id);
    }
    // 3002 reads checked although its value differs in letter case from the shared image ProgID;
    // 3006 (another program) and the JPEG XR box (one extension null) stay unchecked.
    EXPECT_EQ(on, (std::set<int>{3094, 3005, 3002}));

    // One RAW extension loses its association: the whole box reads unchecked.
    snap.association[row_of(L".x3f")] = nullptr;
    EXPECT_FALSE(boxes_for(snap)[box_index(3094)]);
    // A ProgID of another extension does not count.
    snap.association[row_of(L".x3f")] = L"Marnoth.Velisk.nef";
    EXPECT_FALSE(boxes_for(snap)[box_index(3094)]);
}

// Records every step; fails the step with index `fail_at` with `code`.
struct Recorder {
    struct Op {
        char kind;  // 'W' write, 'D' delete, 'M' marker
        std::wstring key, name, text;
    };
    std::vector<Op> ops;
    // A fail_at of -1 never equals a size, so by default every step succeeds.
    long fail_at = -1;
    long code = 0;

    static long step(void* context, char kind, const wchar_t* key, const wchar_t* name, const wchar_t* text)
    {
        Recorder* r = static_cast<Recorder*>(context);
        // The failing step is not recorded, so afterwards ops.size() equals the index of that
        // step.
        if (static_cast<long>(r->ops.size()) == r->fail_at)
            return r->code;
        // Deletions and markers pass no text; it is stored as an empty string so all ops compare
        // the same way.
        r->ops.push_back({kind, key, name, text ? text : L""});
        return 0;
    }
    // The three lambdas capture nothing, so they convert to plain function pointers; each passes
    // this back as the context and tags its op with a kind letter.
    RegWriter writer()
    {
        return {this, [](void* c, const wchar_t* k, const wchar_t* n, const wchar_t* t) { return step(c, 'W', k, n, t); },
                [](void* c, const wchar_t* k, const wchar_t* n) { return step(c, 'D', k, n, nullptr); },
                [](void* c, const wchar_t* k, const wchar_t* n) { return step(c, 'M', k, n, nullptr); }};
    }
};

const wchar_t kProgram[] = L"C:\\Program Files\\Velisk\\Velisk.exe";

std::vector<Recorder::Op> run_plan(const bool* boxes, bool video, Recorder* recorder, uint32_t* error,
                                   uint32_t* failed_step)
{
    // The plan is freed whether or not apply fails; the ops are returned by copy, so the recorder
    // can still be inspected afterwards.
    RegPlan* plan = regplan_build(boxes, video);
    EXPECT_NE(plan, nullptr);
    RegWriter writer = recorder->writer();
    *error = regplan_apply(plan, kProgram, &writer, failed_step);
    regplan_free(plan);
    return recorder->ops;
}

TEST(FileTypePlan, OnlyPngAndRawWriteTheirOwnKeysAndWithdrawTheRest)
{
    bool boxes[kFileTypeBoxCount] = {};
    boxes[box_index(3005)] = true;
    boxes[box_index(3094)] = true;
    Recorder recorder;
    uint32_t error = 1, failed = 99;
    const std::vector<Recorder::Op> ops = run_plan(boxes, false, &recorder, &error, &failed);
    ASSERT_EQ(error, 0u);
    // failed starts at 99, which shows that regplan_apply leaves failed_step alone when every step
    // succeeds.
    EXPECT_EQ(failed, 99u) << "untouched on success";

    // The open command quotes both the program path and %1; the application icon uses index 0,
    // while ProgID icons use negative resource ids.
    const std::wstring command = L"\"C:\\Program Files\\Velisk\\Velisk.exe\" \"%1\"";
    const std::wstring app_icon = L"C:\\Program Files\\Velisk\\Velisk.exe,0";
    std::map<std::wstring, std::wstring> writes;  // key|name -> text
    std::set<std::wstring> deletions, markers;
    for (const Recorder::Op& op : ops) {
        // Key and value name are joined with '|', so the default value (empty name) maps to
        // "key|".
        const std::wstring at = op.key + L"|" + op.name;
        if (op.kind == 'W')
            writes[at] = op.text;
        else if (op.kind == 'D')
            deletions.insert(at);
        else
            markers.insert(at);
        // Never an extension's own default value or a value of another program.
        if (op.key.rfind(L"Software\\Classes\\.", 0) == 0) {
            // Under an extension's own key the plan only deletes or marks OpenWithProgids names
            // carrying the program's ProgID prefix, and never writes.
            EXPECT_NE(op.kind, 'W') << op.key;
            EXPECT_NE(op.key.find(L"\\OpenWithProgids"), std::wstring::npos) << op.key;
            EXPECT_EQ(op.name.rfind(L"Marnoth.Velisk.", 0), 0u) << op.name;
        }
    }
    // The fixed application keys come first, in their order.
    ASSERT_GE(ops.size(), 11u);
    // Only the first and eleventh fixed steps are checked by position; the others are checked by
    // their values.
    EXPECT_EQ(ops[0].key, L"Software\\Classes\\Marnoth.Velisk.Image");
    EXPECT_EQ(ops[10].key, L"Software\\RegisteredApplications");
    EXPECT_EQ(writes[L"Software\\Classes\\Marnoth.Velisk.Image|"], L"Velisk Image");
    EXPECT_EQ(writes[L"Software\\Classes\\Marnoth.Velisk.Image\\DefaultIcon|"],
              L"\"C:\\Program Files\\Velisk\\Velisk.exe\",-4208");
    EXPECT_EQ(writes[L"Software\\Classes\\Applications\\Velisk.exe|FriendlyAppName"], L"Velisk");
    EXPECT_EQ(writes[L"Software\\Classes\\Applications\\Velisk.exe\\DefaultIcon|"], app_icon);
    EXPECT_EQ(writes[L"Software\\Classes\\Applications\\Velisk.exe\\shell\\open\\command|"], command);
    EXPECT_EQ(writes[L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velisk.exe|"], kProgram);
    EXPECT_EQ(writes[L"Software\\Marnoth\\Velisk\\Capabilities|ApplicationIcon"], app_icon);
    EXPECT_EQ(writes[L"Software\\RegisteredApplications|Velisk"], L"Software\\Marnoth\\Velisk\\Capabilities");

    // .png: its ProgID with its own icon, the capability values, its marker.
    EXPECT_EQ(writes[L"Software\\Classes\\Marnoth.Velisk.png|"], L"Velisk Image");
    EXPECT_EQ(writes[L"Software\\Classes\\Marnoth.Velisk.png\\DefaultIcon|"],
              L"\"C:\\Program Files\\Velisk\\Velisk.exe\",-4203");
    EXPECT_EQ(writes[L"Software\\Classes\\Marnoth.Velisk.png\\shell\\open\\command|"], command);
    EXPECT_EQ(writes[L"Software\\Marnoth\\Velisk\\Capabilities\\FileAssociations|.png"], L"Marnoth.Velisk.png");
    // The count is checked as well, because writes[...] inserts an empty string for a missing key
    // and would pass the value check on its own.
    EXPECT_EQ(writes.count(L"Software\\Classes\\Applications\\Velisk.exe\\SupportedTypes|.png"), 1u);
    EXPECT_EQ(writes[L"Software\\Classes\\Applications\\Velisk.exe\\SupportedTypes|.png"], L"");
    // For checked .png, its own ProgID is marked under OpenWithProgids while the shared image
    // ProgID is deleted there.
    EXPECT_TRUE(markers.count(L"Software\\Classes\\.png\\OpenWithProgids|Marnoth.Velisk.png"));
    EXPECT_TRUE(deletions.count(L"Software\\Classes\\.png\\OpenWithProgids|Marnoth.Velisk.Image"));
    // .x3f, in the RAW box, gets icon resource -4208 like the shared image ProgID, while .png gets
    // -4203.
    EXPECT_EQ(writes[L"Software\\Classes\\Marnoth.Velisk.x3f\\DefaultIcon|"],
              L"\"C:\\Program Files\\Velisk\\Velisk.exe\",-4208");

    // Unchecked .jpg and the videos: deletions only.
    EXPECT_EQ(writes.count(L"Software\\Classes\\Marnoth.Velisk.jpg|"), 0u);
    // Unchecked .jpg loses its capability value, its supported-type value and its OpenWithProgids
    // entry, and its ProgID key is never written.
    EXPECT_TRUE(deletions.count(L"Software\\Marnoth\\Velisk\\Capabilities\\FileAssociations|.jpg"));
    EXPECT_TRUE(deletions.count(L"Software\\Classes\\Applications\\Velisk.exe\\SupportedTypes|.jpg"));
    EXPECT_TRUE(deletions.count(L"Software\\Classes\\.jpg\\OpenWithProgids|Marnoth.Velisk.jpg"));
    EXPECT_TRUE(deletions.count(L"Software\\Classes\\.mkv\\OpenWithProgids|Marnoth.Velisk.mkv"));
    EXPECT_EQ(writes.count(L"Software\\Classes\\Marnoth.Velisk.mkv|"), 0u);

    // 11 fixed values; 28 checked extensions with 5 values each.
    EXPECT_EQ(writes.size(), 11u + 28u * 5u);
    EXPECT_EQ(markers.size(), 28u);
    // Each unchecked image row and each video gives four deletions, and each checked row gives one
    // more.
    EXPECT_EQ(deletions.size(), (kFileTypeRowCount - 28 + kFileTypeVideoCount) * 4 + 28);
}

TEST(FileTypePlan, VideoExtensionsUseTheApplicationIconAndTheVideoName)
{
    bool boxes[kFileTypeBoxCount] = {};
    Recorder recorder;
    uint32_t error = 1, failed = 0;
    const std::vector<Recorder::Op> ops = run_plan(boxes, true, &recorder, &error, &failed);
    ASSERT_EQ(error, 0u);
    std::map<std::wstring, std::wstring> writes;
    for (const Recorder::Op& op : ops) {
        if (op.kind == 'W')
            writes[op.key + L"|" + op.name] = op.text;
    }
    for (size_t i = 0; i < kFileTypeVideoCount; ++i) {
        const std::wstring ext = filetype_video_extensions()[i];
        const std::wstring progid = L"Marnoth.Velisk." + ext.substr(1);
        // Video ProgIDs are the prefix plus the extension without its dot, with the video display
        // name and the application icon at index 0.
        EXPECT_EQ(writes[L"Software\\Classes\\" + progid + L"|"], L"Velisk Video") << ext;
        EXPECT_EQ(writes[L"Software\\Classes\\" + progid + L"\\DefaultIcon|"], std::wstring(kProgram) + L",0");
        EXPECT_EQ(writes[L"Software\\Marnoth\\Velisk\\Capabilities\\FileAssociations|" + ext], progid);
    }
    // Five writes for each video on top of the 11 fixed values, so with every box off no image
    // extension is written.
    EXPECT_EQ(writes.size(), 11u + kFileTypeVideoCount * 5u);
}

TEST(FileTypePlan, AFailingStepStopsThePlanWithItsCode)
{
    bool boxes[kFileTypeBoxCount];
    for (bool& b : boxes)
        b = true;
    // The plan is built once only to read count, the number of steps, so that the last index can
    // be made to fail.
    RegPlan* plan = regplan_build(boxes, true);
    ASSERT_NE(plan, nullptr);
    const uint32_t count = plan->count;
    regplan_free(plan);
    // Failing at the first step, at index 11 right after the 11 fixed values, at a middle step and
    // at the last step.
    for (long k : {0L, 1L, 11L, 200L, static_cast<long>(count) - 1}) {
        Recorder recorder;
        recorder.fail_at = k;
        recorder.code = 5;
        uint32_t error = 0, failed = 0;
        run_plan(boxes, true, &recorder, &error, &failed);
        // The writer's code comes back unchanged, and failed_step holds the index of the step that
        // failed.
        EXPECT_EQ(error, 5u) << k;
        EXPECT_EQ(failed, static_cast<uint32_t>(k));
        // The plan stops at the first failure: the steps before k are recorded and none after.
        EXPECT_EQ(recorder.ops.size(), static_cast<size_t>(k)) << "steps before stay, none after";
    }
}

TEST(SettingsOkCheck, TypedFieldsGiveThePagesMessage)
{
    struct Case {
        const wchar_t* hover;
        const wchar_t* undo;
        SettingsOkStage stage;
        int page;
        uint32_t hover_value, undo_value;
    } cases[] = {
        {L"3", L"10", SETTINGS_OK_PASSED, 0, 3, 10},
        {L"1", L"1", SETTINGS_OK_PASSED, 0, 1, 1},
        {L"30", L"20", SETTINGS_OK_PASSED, 0, 30, 20},
        {L"007", L"020", SETTINGS_OK_PASSED, 0, 7, 20},
        {L"", L"10", SETTINGS_OK_BAD_HOVER, 3, 0, 0},
        {L"0", L"10", SETTINGS_OK_BAD_HOVER, 3, 0, 0},
        {L"31", L"10", SETTINGS_OK_BAD_HOVER, 3, 0, 0},
        {L"5x", L"10", SETTINGS_OK_BAD_HOVER, 3, 0, 0},
        {L"-5", L"10", SETTINGS_OK_BAD_HOVER, 3, 0, 0},
        {L"1234567890123456", L"10", SETTINGS_OK_BAD_HOVER, 3, 0, 0},
        {L"3", L"", SETTINGS_OK_BAD_UNDO, 2, 3, 0},
        {L"3", L"0", SETTINGS_OK_BAD_UNDO, 2, 3, 0},
        {L"3", L"21", SETTINGS_OK_BAD_UNDO, 2, 3, 0},
        {L"3", L"5x", SETTINGS_OK_BAD_UNDO, 2, 3, 0},
        {L"3", L" 5", SETTINGS_OK_BAD_UNDO, 2, 3, 0},
        {L"3", L"1234567890123456", SETTINGS_OK_BAD_UNDO, 2, 3, 0},
        {L"3", L"4294967301", SETTINGS_OK_BAD_UNDO, 2, 3, 0},  // 2^32 + 5 must not wrap to 5
    };
    for (const Case& c : cases) {
        // Leading zeros pass; an empty field, a sign, a space, trailing characters, 16 digits or
        // 2^32 + 5 fail. A hover failure points to page 3 and an undo failure to page 2.
        const SettingsOkVerdict v = settings_ok_check(c.hover, c.undo);
        EXPECT_EQ(v.stage, c.stage) << "hover '" << c.hover << "' undo '" << c.undo << "'";
        if (c.stage != SETTINGS_OK_PASSED) {
            EXPECT_EQ(v.page, c.page);
            ASSERT_NE(v.message, nullptr);
            EXPECT_EQ(std::wstring(v.message),
                      c.stage == SETTINGS_OK_BAD_HOVER ? L"Bitte 1 bis 30 Sekunden eingeben."
                                                       : L"Bitte eine Anzahl von 1 bis 20 Rückgängig-Schritten eingeben.");
        }
        // hover_seconds is checked in every case: the parsed value when hover passes (3 even when
        // undo fails) and 0 when hover fails.
        EXPECT_EQ(v.hover_seconds, c.hover_value);
        // undo_steps is compared only on success, so its value after a failure is not fixed by
        // this test.
        if (c.stage == SETTINGS_OK_PASSED) {
            EXPECT_EQ(v.undo_steps, c.undo_value);
        }
    }
}

TEST(SettingsOkCheck, CompactAnd256ColoursStayConsistent)
{
    struct Case {
        int clicked;
        bool compact, colors256;  // after the click, before coupling
        bool want_compact, want_256;
    } cases[] = {
        {4510, false, true, false, false},  // unchecking compact drops 256 colours
        {4510, true, false, true, false},
        {4511, false, true, true, true},    // 256 colours implies compact
        {4511, true, false, true, false},
    };
    for (const Case& c : cases) {
        bool compact = c.compact, colors = c.colors256;
        // When 4510 is clicked, compact decides and unchecking it clears 256 colours; when 4511 is
        // clicked, checking 256 colours forces compact on, and unchecking it leaves compact as it
        // was.
        settings_couple_thumbnail_boxes(c.clicked, &compact, &colors);
        EXPECT_EQ(compact, c.want_compact) << c.clicked;
        EXPECT_EQ(colors, c.want_256) << c.clicked;
    }
}

}  // namespace
