// Per-user file-type registration as decisions without Win32: the table of
// registrable extensions and their check boxes, which boxes start checked
// from what the registry holds, and the registration itself as an ordered
// plan of writes and deletions below HKEY_CURRENT_USER that one small
// function applies through a writer (the settings store in the product, a
// recorder or a failing writer in tests).
//
//   FileTypeSnapshot snap = {};            // filled from the registry
//   bool boxes[kFileTypeBoxCount];
//   filetype_boxes_from_snapshot(&snap, boxes);
//   RegPlan* plan = regplan_build(boxes, video_checked);
//   uint32_t failed_step = 0;
//   const uint32_t error = regplan_apply(plan, program, &writer, &failed_step);   // 0 = done
//   regplan_free(plan);
//
// The plan never touches an extension's default value, another program's
// ProgID or another program's Open-with marker: it writes only Velisk's own
// ProgIDs, the values named by an extension under Velisk's Capabilities and
// SupportedTypes, and values named by Velisk's ProgIDs under
// "Software\Classes\<ext>\OpenWithProgids".
#pragma once
#include <cstddef>
#include <cstdint>

// Rows of extensions, check boxes and video extensions.
constexpr size_t kFileTypeRowCount = 56;
constexpr size_t kFileTypeBoxCount = 28;
constexpr size_t kFileTypeVideoCount = 15;
// The "Offer video files under Open with" box.
constexpr int kFileTypeVideoBox = 3096;

struct FileTypeRow {
    const wchar_t* extension;  // with its dot, lower case
    int box;                   // check box control id
    uint16_t icon;             // icon resource of Velisk.exe
};

struct FileTypeBox {
    int id;
    const wchar_t* label;  // German; the dialog passes it through the text table
};

// The 56 rows in registration order.
const FileTypeRow* filetype_rows(void);
// The 28 boxes in the order of their first row.
const FileTypeBox* filetype_boxes(void);
// Index of a box id in filetype_boxes(), -1 when it is none.
int filetype_box_index(int box_id);
// The 15 video extensions (with their dots).
const wchar_t* const* filetype_video_extensions(void);

// "Marnoth.Velisk." and the extension without its dot into out (capacity
// units). False when it does not fit (out empty).
bool filetype_progid(const wchar_t* extension, wchar_t* out, size_t capacity);

// What the registry holds for the box states.
struct FileTypeSnapshot {
    bool capabilities_exist;  // the key Software\Marnoth\Velisk\Capabilities
    // Per row: the REG_SZ value named by its extension under
    // Capabilities\FileAssociations; null when absent or of another type.
    const wchar_t* association[kFileTypeRowCount];
};

// Box states (indexed like filetype_boxes()): all checked without the
// Capabilities key; otherwise a box is checked only when each of its
// extensions is associated (case-insensitively) with "Marnoth.Velisk.Image"
// or the extension's own ProgID.
void filetype_boxes_from_snapshot(const FileTypeSnapshot* snapshot, bool* boxes);

// ---- the registration plan ----

enum RegOpKind : uint8_t {
    REG_OP_WRITE_STRING,   // REG_SZ value (keys are created)
    REG_OP_DELETE_VALUE,   // a missing key or value counts as done
    REG_OP_SET_MARKER,     // empty REG_NONE value (keys are created)
};

// How the text of a string write is made from the program path.
enum RegTextKind : uint8_t {
    REG_TEXT_LITERAL,       // `literal`
    REG_TEXT_PROGRAM,       // the program path
    REG_TEXT_COMMAND,       // "\"<program>\" \"%1\""
    REG_TEXT_APP_ICON,      // "<program>,0"
    REG_TEXT_ICON_RESOURCE, // "\"<program>\",-<icon>"
    REG_TEXT_PROGID,        // the ProgID of the extension that names the value
};

constexpr size_t kRegKeyUnits = 96;
constexpr size_t kRegNameUnits = 40;

struct RegOp {
    RegOpKind kind;
    RegTextKind text;
    uint16_t icon;
    wchar_t key[kRegKeyUnits];    // below HKEY_CURRENT_USER
    wchar_t name[kRegNameUnits];  // empty: the key's default value
    const wchar_t* literal;       // static text for REG_TEXT_LITERAL
};

struct RegPlan {
    uint32_t count;
    RegOp ops[1];  // `count` entries follow
};

// The whole registration for the box states (indexed like
// filetype_boxes()) and the video box: the fixed keys of the application,
// then each of the 56 rows, then the 15 video extensions. Null when memory
// is short. Free with regplan_free (null is fine).
RegPlan* regplan_build(const bool* boxes, bool video_checked);
void regplan_free(RegPlan* plan);

// The text a write puts down, into out (capacity units). False when it does
// not fit.
bool regplan_format_text(const RegOp* op, const wchar_t* program, wchar_t* out, size_t capacity);

// Where the plan goes. Each returns a Win32 code (0 success).
struct RegWriter {
    void* context;
    long (*write_string)(void* context, const wchar_t* key, const wchar_t* name, const wchar_t* text);
    long (*delete_value)(void* context, const wchar_t* key, const wchar_t* name);
    long (*set_marker)(void* context, const wchar_t* key, const wchar_t* name);
};

// Units of a text buffer: a program path of up to 32767 characters with the
// decorations of the command.
constexpr size_t kRegTextUnits = 32767 + 16;

// Runs the plan in order and stops at the first failure: 0 when every step
// succeeded, else that step's Win32 code with its index in *failed_step
// (steps before it stay done). 122 when a text does not fit, 8 when the
// text buffer cannot be allocated.
uint32_t regplan_apply(const RegPlan* plan, const wchar_t* program, const RegWriter* writer, uint32_t* failed_step);

// ---- the OK checks of the settings dialog ----

// A typed number field: digits only (at most `max_units` characters are
// read, like the field's reader), giving low..high; else 0.
uint32_t settings_parse_count(const wchar_t* text, size_t max_units, uint32_t low, uint32_t high);

enum SettingsOkStage : int {
    SETTINGS_OK_PASSED = 0,
    SETTINGS_OK_BAD_HOVER = 1,  // hover seconds: page 3, nothing written
    SETTINGS_OK_BAD_UNDO = 2,   // undo steps: page 2, the thumbnail values written before
};

struct SettingsOkVerdict {
    SettingsOkStage stage;
    int page;                 // the page to show when the stage failed
    const wchar_t* message;   // German message; null when passed
    uint32_t hover_seconds;   // valid when not BAD_HOVER
    uint32_t undo_steps;      // valid when PASSED
};

// The checks of OK on the typed texts of the hover delay (4517) and the undo
// count (3089), in their order.
SettingsOkVerdict settings_ok_check(const wchar_t* hover_text, const wchar_t* undo_text);

// The states of the two coupled thumbnail boxes after one was clicked: 4510
// (compact) unchecked also unchecks 4511 (256 colours); 4511 checked also
// checks 4510.
void settings_couple_thumbnail_boxes(int clicked_id, bool* compact, bool* colors256);
