/*
 * Holds the extension, box and video tables and derives the rest from them. A box's start state
 * comes from the snapshot values of every row that shares its id. The registration is built as a
 * flat array of RegOp records in one allocation sized for the worst case. regplan_apply later
 * formats each write's text from the program path and hands every step to a RegWriter in order.
 * The settings dialog's OK checks and its thumbnail-box coupling are plain functions here too.
 */
#include "viewer/filetype_registration_rules.h"

#include <cstdlib>
#include <cwchar>

namespace {

// Several rows share one box id: .jxr, .wdp and .hdp all use 3092, so one check box registers or
// unregisters all three together. Every box id used here appears in kBoxes, so filetype_box_index
// never returns -1 for a row.
const FileTypeRow kRows[kFileTypeRowCount] = {
    {L".xcf", 3095, 4208},  {L".avif", 3011, 4208}, {L".bmp", 3000, 4200},  {L".dib", 3001, 4200},
    {L".gif", 3006, 4201},  {L".hdr", 3016, 4208},  {L".ico", 3009, 4208},  {L".jpe", 3004, 4202},
    {L".jxr", 3092, 4208},  {L".wdp", 3092, 4208},  {L".hdp", 3092, 4208},  {L".dds", 3093, 4208},
    {L".dng", 3094, 4208},  {L".cr2", 3094, 4208},  {L".cr3", 3094, 4208},  {L".crw", 3094, 4208},
    {L".arq", 3094, 4208},  {L".dcs", 3094, 4208},  {L".mef", 3094, 4208},  {L".ari", 3094, 4208},
    {L".nef", 3094, 4208},  {L".nrw", 3094, 4208},  {L".arw", 3094, 4208},  {L".srf", 3094, 4208},
    {L".sr2", 3094, 4208},  {L".orf", 3094, 4208},  {L".rw2", 3094, 4208},  {L".raf", 3094, 4208},
    {L".pef", 3094, 4208},  {L".srw", 3094, 4208},  {L".rwl", 3094, 4208},  {L".3fr", 3094, 4208},
    {L".iiq", 3094, 4208},  {L".kdc", 3094, 4208},  {L".dcr", 3094, 4208},  {L".mos", 3094, 4208},
    {L".mrw", 3094, 4208},  {L".erf", 3094, 4208},  {L".x3f", 3094, 4208},  {L".heic", 3025, 4208},
    {L".heif", 3026, 4208}, {L".pdf", 3024, 4208},  {L".jpeg", 3003, 4202}, {L".jpg", 3002, 4202},
    {L".pgm", 3019, 4207},  {L".pic", 3017, 4208},  {L".png", 3005, 4203},  {L".pnm", 3023, 4207},
    {L".ppm", 3018, 4207},  {L".psd", 3015, 4205},  {L".qoi", 3012, 4208},  {L".svg", 3013, 4208},
    {L".tga", 3014, 4206},  {L".tif", 3007, 4204},  {L".tiff", 3008, 4204}, {L".webp", 3010, 4208},
};

const FileTypeBox kBoxes[kFileTypeBoxCount] = {
    {3095, L".xcf"},  {3011, L".avif"},      {3000, L".bmp"},         {3001, L".dib"},      {3006, L".gif"},
    {3016, L".hdr"},  {3009, L".ico"},       {3004, L".jpe"},         {3092, L"JPEG XR **"}, {3093, L"DDS **"},
    {3094, L"Kamera-RAW **"}, {3025, L".heic **"}, {3026, L".heif **"}, {3024, L".pdf *"}, {3003, L".jpeg"},
    {3002, L".jpg"},  {3019, L".pgm"},       {3017, L".pic"},         {3005, L".png"},      {3023, L".pnm"},
    {3018, L".ppm"},  {3015, L".psd"},       {3012, L".qoi"},         {3013, L".svg"},      {3014, L".tga"},
    {3007, L".tif"},  {3008, L".tiff"},      {3010, L".webp"},
};

const wchar_t* const kVideo[kFileTypeVideoCount] = {
    L".mp4", L".m4v", L".mov", L".wmv", L".asf", L".avi", L".mpg", L".mpeg",
    L".m2v", L".m2ts", L".mts", L".3gp", L".3g2", L".mkv", L".webm",
};

// The shared image ProgID. add_extension deletes its Open-with marker under every extension, yet
// an association to it still counts as checked when reading.
const wchar_t kImageProgid[] = L"Marnoth.Velisk.Image";
const wchar_t kCapabilities[] = L"Software\\Marnoth\\Velisk\\Capabilities";
const wchar_t kAssociations[] = L"Software\\Marnoth\\Velisk\\Capabilities\\FileAssociations";
const wchar_t kApplication[] = L"Software\\Classes\\Applications\\Velisk.exe";
const wchar_t kSupportedTypes[] = L"Software\\Classes\\Applications\\Velisk.exe\\SupportedTypes";

// Fixed application keys (5 keys, 11 values) and per extension at most 7 ops.
constexpr uint32_t kPlanCapacity = 11 + (kFileTypeRowCount + kFileTypeVideoCount) * 7;

// Folds only ASCII A to Z, so comparisons ignore ASCII case only.
wchar_t lower_ascii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; }

bool equals_nocase(const wchar_t* a, const wchar_t* b)
{
    for (; *a && *b; ++a, ++b) {
        if (lower_ascii(*a) != lower_ascii(*b))
            return false;
    }
    // Reached when one string ran out: they are equal only if both did, so a prefix never matches.
    return *a == *b;
}

// Appends parts to out (capacity units); false when it does not fit.
bool append(wchar_t* out, size_t capacity, size_t* used, const wchar_t* text)
{
    const size_t length = wcslen(text);
    // The >= keeps one unit for the terminator: with capacity 4, "abc" fits with its 0, but a
    // 4-unit text does not.
    if (*used + length >= capacity)
        return false;
    wmemcpy(out + *used, text, length);
    *used += length;
    out[*used] = 0;
    return true;
}

bool join(wchar_t* out, size_t capacity, const wchar_t* a, const wchar_t* b = L"", const wchar_t* c = L"",
          const wchar_t* d = L"")
{
    size_t used = 0;
    out[0] = 0;
    if (append(out, capacity, &used, a) && append(out, capacity, &used, b) && append(out, capacity, &used, c) &&
        append(out, capacity, &used, d))
        return true;
    // On the first part that does not fit, out is emptied, so callers never see a cut-off text.
    out[0] = 0;
    return false;
}

struct Builder {
    RegPlan* plan;

    RegOp* add(RegOpKind kind, const wchar_t* key_a, const wchar_t* key_b, const wchar_t* key_c, const wchar_t* name)
    {
        // Takes the next slot without a bounds check; regplan_build stays within kPlanCapacity. A
        // key or name too long for its field is left empty by join.
        RegOp* op = &plan->ops[plan->count++];
        op->kind = kind;
        join(op->key, kRegKeyUnits, key_a, key_b, key_c);
        join(op->name, kRegNameUnits, name);
        return op;
    }
    void write(const wchar_t* key_a, const wchar_t* key_b, const wchar_t* key_c, const wchar_t* name,
               RegTextKind text, const wchar_t* literal = nullptr, uint16_t icon = 0)
    {
        RegOp* op = add(REG_OP_WRITE_STRING, key_a, key_b, key_c, name);
        op->text = text;
        // Only the pointer is stored, so the literal must outlive the plan; every caller passes a
        // string literal or one of this file's static arrays.
        op->literal = literal;
        op->icon = icon;
    }
};

// One extension: its ProgID key, the two capability values and the
// Open-with marker; `icon` 0 means the application icon (video).
void add_extension(Builder* b, const wchar_t* extension, bool checked, const wchar_t* description, uint16_t icon)
{
    wchar_t progid[kRegNameUnits];
    // For example, ".png" gives "Marnoth.Velisk.png", which names both the ProgID key and the
    // Open-with marker.
    filetype_progid(extension, progid, kRegNameUnits);
    if (checked) {
        // Checked: five writes. The ProgID key gets its description, icon and open command. The
        // extension is listed under Capabilities, with the ProgID as value, and under
        // SupportedTypes, with an empty value.
        b->write(L"Software\\Classes\\", progid, L"", L"", REG_TEXT_LITERAL, description);
        if (icon)
            b->write(L"Software\\Classes\\", progid, L"\\DefaultIcon", L"", REG_TEXT_ICON_RESOURCE, nullptr, icon);
        else
            b->write(L"Software\\Classes\\", progid, L"\\DefaultIcon", L"", REG_TEXT_APP_ICON);
        b->write(L"Software\\Classes\\", progid, L"\\shell\\open\\command", L"", REG_TEXT_COMMAND);
        b->write(kAssociations, L"", L"", extension, REG_TEXT_PROGID);
        b->write(kSupportedTypes, L"", L"", extension, REG_TEXT_LITERAL, L"");
    } else {
        // Unchecked: only the two listings are removed; the ProgID key itself is not deleted.
        b->add(REG_OP_DELETE_VALUE, kAssociations, L"", L"", extension);
        b->add(REG_OP_DELETE_VALUE, kSupportedTypes, L"", L"", extension);
    }
    b->add(checked ? REG_OP_SET_MARKER : REG_OP_DELETE_VALUE, L"Software\\Classes\\", extension, L"\\OpenWithProgids",
           progid);
    // Deleted under every extension whether checked or not, so Open with offers at most the
    // per-extension ProgID.
    b->add(REG_OP_DELETE_VALUE, L"Software\\Classes\\", extension, L"\\OpenWithProgids", kImageProgid);
}

}  // namespace

const FileTypeRow* filetype_rows(void) { return kRows; }
const FileTypeBox* filetype_boxes(void) { return kBoxes; }
const wchar_t* const* filetype_video_extensions(void) { return kVideo; }

int filetype_box_index(int box_id)
{
    for (size_t i = 0; i < kFileTypeBoxCount; ++i) {
        if (kBoxes[i].id == box_id)
            return static_cast<int>(i);
    }
    return -1;
}

bool filetype_progid(const wchar_t* extension, wchar_t* out, size_t capacity)
{
    return join(out, capacity, L"Marnoth.Velisk.", extension[0] == L'.' ? extension + 1 : extension);
}

void filetype_boxes_from_snapshot(const FileTypeSnapshot* snapshot, bool* boxes)
{
    // Every box starts checked. Any row that is not associated then clears its box, so a group box
    // stays checked only when all of its rows pass.
    for (size_t i = 0; i < kFileTypeBoxCount; ++i)
        boxes[i] = true;
    if (!snapshot->capabilities_exist)
        return;
    for (size_t row = 0; row < kFileTypeRowCount; ++row) {
        const wchar_t* value = snapshot->association[row];
        wchar_t progid[kRegNameUnits];
        filetype_progid(kRows[row].extension, progid, kRegNameUnits);
        const bool associated = value && (equals_nocase(value, kImageProgid) || equals_nocase(value, progid));
        if (!associated)
            boxes[filetype_box_index(kRows[row].box)] = false;
    }
}

RegPlan* regplan_build(const bool* boxes, bool video_checked)
{
    // RegPlan already holds one RegOp, so this gives kPlanCapacity + 1 slots. The plan needs at
    // most 11 fixed writes plus 7 ops per extension: 11 + (56 + 15) x 7 = 508. calloc also starts
    // count at 0.
    RegPlan* plan = static_cast<RegPlan*>(calloc(1, sizeof(RegPlan) + sizeof(RegOp) * kPlanCapacity));
    if (!plan)
        return nullptr;
    Builder b = {plan};
    // These eleven writes are made whatever the boxes say: the shared image ProgID, the
    // Applications entry, App Paths, Capabilities and the RegisteredApplications entry.
    b.write(L"Software\\Classes\\", kImageProgid, L"", L"", REG_TEXT_LITERAL, L"Velisk Image");
    b.write(L"Software\\Classes\\", kImageProgid, L"\\DefaultIcon", L"", REG_TEXT_ICON_RESOURCE, nullptr, 4208);
    b.write(L"Software\\Classes\\", kImageProgid, L"\\shell\\open\\command", L"", REG_TEXT_COMMAND);
    b.write(kApplication, L"", L"", L"FriendlyAppName", REG_TEXT_LITERAL, L"Velisk");
    b.write(kApplication, L"\\DefaultIcon", L"", L"", REG_TEXT_APP_ICON);
    b.write(kApplication, L"\\shell\\open\\command", L"", L"", REG_TEXT_COMMAND);
    b.write(L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velisk.exe", L"", L"", L"", REG_TEXT_PROGRAM);
    b.write(kCapabilities, L"", L"", L"ApplicationName", REG_TEXT_LITERAL, L"Velisk");
    b.write(kCapabilities, L"", L"", L"ApplicationDescription", REG_TEXT_LITERAL,
            L"Bildbetrachter mit integriertem Tamsel-Optimierer");
    b.write(kCapabilities, L"", L"", L"ApplicationIcon", REG_TEXT_APP_ICON);
    b.write(L"Software\\RegisteredApplications", L"", L"", L"Velisk", REG_TEXT_LITERAL, kCapabilities);
    for (const FileTypeRow& row : kRows)
        add_extension(&b, row.extension, boxes[filetype_box_index(row.box)], L"Velisk Image", row.icon);
    // All video extensions follow the single video box and get icon 0, which means the application
    // icon.
    for (const wchar_t* extension : kVideo)
        add_extension(&b, extension, video_checked, L"Velisk Video", 0);
    return plan;
}

void regplan_free(RegPlan* plan) { free(plan); }

bool regplan_format_text(const RegOp* op, const wchar_t* program, wchar_t* out, size_t capacity)
{
    if (capacity == 0)
        return false;
    wchar_t number[16];
    switch (op->text) {
    case REG_TEXT_LITERAL:
        return join(out, capacity, op->literal ? op->literal : L"");
    case REG_TEXT_PROGID: {
        wchar_t progid[kRegNameUnits];
        // For these writes, op->name holds the extension, so the text is that extension's own
        // ProgID.
        return filetype_progid(op->name, progid, kRegNameUnits) && join(out, capacity, progid);
    }
    case REG_TEXT_PROGRAM:
        return join(out, capacity, program);
    case REG_TEXT_COMMAND:
        return join(out, capacity, L"\"", program, L"\" \"%1\"");
    case REG_TEXT_APP_ICON:
        return join(out, capacity, program, L",0");
    case REG_TEXT_ICON_RESOURCE:
        // number holds the closing quote, a comma, a minus sign and the icon, so icon 4208 gives
        // "<program>",-4208; a uint16_t has at most 5 digits, well within 16 units.
        swprintf(number, 16, L"\",-%u", static_cast<unsigned>(op->icon));
        return join(out, capacity, L"\"", program, number);
    }
    out[0] = 0;
    return false;
}

uint32_t regplan_apply(const RegPlan* plan, const wchar_t* program, const RegWriter* writer, uint32_t* failed_step)
{
    // A heap buffer of 32783 units, enough for the longest program path plus the command's quotes
    // and " %1".
    wchar_t* text = static_cast<wchar_t*>(malloc(kRegTextUnits * sizeof(wchar_t)));
    if (!text)
        return 8;
    uint32_t error = 0;
    uint32_t step = 0;
    // The loop also tests error, so it ends right after the failing step; step has already moved
    // past that step, hence the step - 1 below.
    for (; step < plan->count && error == 0; ++step) {
        const RegOp& op = plan->ops[step];
        switch (op.kind) {
        case REG_OP_WRITE_STRING:
            error = regplan_format_text(&op, program, text, kRegTextUnits)
                        ? static_cast<uint32_t>(writer->write_string(writer->context, op.key, op.name, text))
                        : 122;
            break;
        case REG_OP_DELETE_VALUE:
            error = static_cast<uint32_t>(writer->delete_value(writer->context, op.key, op.name));
            break;
        case REG_OP_SET_MARKER:
            error = static_cast<uint32_t>(writer->set_marker(writer->context, op.key, op.name));
            break;
        }
    }
    // failed_step is written only on failure; on success, or when the buffer could not be
    // allocated (8), it keeps the caller's value.
    if (error && failed_step)
        *failed_step = step - 1;
    free(text);
    return error;
}

uint32_t settings_parse_count(const wchar_t* text, size_t max_units, uint32_t low, uint32_t high)
{
    // Null or empty text returns 0, like any invalid entry; with the low of 1 that
    // settings_ok_check passes, 0 is never a valid count.
    if (!text || !text[0])
        return 0;
    uint64_t value = 0;
    size_t i = 0;
    for (; i < max_units && text[i]; ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return 0;
        value = value * 10 + static_cast<uint64_t>(text[i] - L'0');
        // Stopping as soon as value exceeds high keeps the uint64_t from overflowing on long digit
        // runs; "031" with high 30 fails at 31, while "07" gives 7.
        if (value > high)
            return 0;
    }
    return value >= low ? static_cast<uint32_t>(value) : 0;
}

SettingsOkVerdict settings_ok_check(const wchar_t* hover_text, const wchar_t* undo_text)
{
    SettingsOkVerdict verdict = {};
    verdict.hover_seconds = settings_parse_count(hover_text, 15, 1, 30);
    // The hover delay is checked first; when it fails, the undo text is not parsed and undo_steps
    // stays 0.
    if (!verdict.hover_seconds) {
        verdict.stage = SETTINGS_OK_BAD_HOVER;
        verdict.page = 3;
        verdict.message = L"Bitte 1 bis 30 Sekunden eingeben.";
        return verdict;
    }
    verdict.undo_steps = settings_parse_count(undo_text, 15, 1, 20);
    if (!verdict.undo_steps) {
        verdict.stage = SETTINGS_OK_BAD_UNDO;
        verdict.page = 2;
        verdict.message = L"Bitte eine Anzahl von 1 bis 20 Rückgängig-Schritten eingeben.";
    }
    return verdict;
}

void settings_couple_thumbnail_boxes(int clicked_id, bool* compact, bool* colors256)
{
    // The states passed in are those after the click. After a click on either box, 256 colours is
    // never left on while compact is off.
    if (clicked_id == 4510 && !*compact)
        *colors256 = false;
    if (clicked_id == 4511 && *colors256)
        *compact = true;
}
