/*
 * Runs the modal dialog for the EXIF JPEG thumbnail of the opened file. It can save the original
 * bytes, copy the picture, edit it in the effects dialog, replace it with a JPEG file, and save a
 * copy of the main file with the new thumbnail. One MetaThumbJob lives on metathumb_open_dialog's
 * stack and is reached through DWLP_USER from WM_INITDIALOG onward. Its image is the shown picture
 * and its preview is the replacement JPEG bytes; a non-null preview means an unsaved change. Every
 * write goes through metaedit_write_bytes_atomic, which uses g_thumb_calls when set.
 */
#include "metadata/meta_thumb_dialog.h"

#include <commdlg.h>

#include <cstring>
#include <cwchar>

#include "core/file_path.h"
#include "core/ui_file_dialog.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "core/ui_window_place.h"
#include "decode/decode_bitmaps.h"
#include "edit/effect_dialog.h"
#include "image/image_alloc.h"
#include "image/image_gdiplus.h"
#include "metadata/meta_exif_thumb.h"
#include "metadata/meta_dialog.h"
#include "viewer/viewer_clipboard.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// The window title, also used as the caption of every message box here.
constexpr wchar_t kTitle[] = L"JPEG-Vorschaubild";
// Units of each path buffer; it is also the nMaxFile given to the file dialog.
constexpr DWORD kNameUnits = 32768;
constexpr wchar_t kSaveFailed[] = L"Speichern fehlgeschlagen.";
constexpr wchar_t kOtherName[] = L"Bitte einen anderen Dateinamen wählen. Die geöffnete Originaldatei bleibt unverändert.";
constexpr wchar_t kDoesNotFit[] = L"Das Vorschaubild passt nicht in den EXIF-Block oder die EXIF-Struktur ist nicht "
                                  L"sicher bearbeitbar. Die Datei wurde nicht verändert.";
// GDI+'s JPEG encoder (the system encoders share the tail 1A04-11D3-9A73-0000F81EF32E).
constexpr CLSID kJpegEncoder = {0x557CF401, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// When null, writes use encode_atomic_system_calls(); metathumb_set_file_calls replaces it.
const AtomicFileCalls* g_thumb_calls = nullptr;

// Null until on_init stores the job, so messages before WM_INITDIALOG are left to the default
// handling.
MetaThumbJob* thumb_of(HWND dialog) { return reinterpret_cast<MetaThumbJob*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

// Installs image (owned from here) as the shown one.
void show_image(MetaThumbJob* t, GpImage* image)
{
    // on_edit passes the current t->image again so its size is re-read without disposing the
    // picture it keeps.
    if (t->image != image)
        image_dispose(t->image);
    t->image = image;
    // When the size cannot be read, the image stays owned but counts as absent, so Copy and Edit
    // are disabled.
    t->width = t->height = 0;
    if (image && !image_get_size_checked(image, &t->width, &t->height))
        t->width = t->height = 0;
}

// Frees the old preview and takes ownership of bytes. Null clears the unsaved state that on_close
// asks about.
void take_preview(MetaThumbJob* t, uint8_t* bytes, uint64_t length)
{
    image_free(t->preview);
    t->preview = bytes;
    t->preview_length = length;
}

// Updates the info line and button states, then repaints the picture box through WM_DRAWITEM. The
// FALSE skips erasing because metathumb_draw fills the box itself.
void refresh(MetaThumbJob* t)
{
    metaedit_thumb_info_text(t->dialog, t);
    InvalidateRect(GetDlgItem(t->dialog, METATHUMB_ID_PICTURE), nullptr, FALSE);
}

// The bytes of a stream from its start to its end, in a new block.
uint8_t* stream_bytes(IStream* stream, uint64_t* length)
{
    ULARGE_INTEGER end = {};
    LARGE_INTEGER zero = {};
    *length = 0;
    // The end position gives the size. An empty stream or one above METAEDIT_THUMB_MAX_BYTES
    // yields null, and the stream is rewound before reading.
    if (FAILED(stream->Seek(zero, STREAM_SEEK_END, &end)) || end.QuadPart == 0 ||
        end.QuadPart > METAEDIT_THUMB_MAX_BYTES || FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr)))
        return nullptr;
    auto* bytes = static_cast<uint8_t*>(image_alloc_array(end.QuadPart, 1));
    ULONG got = 0;
    // The size already passed the bound above, so one Read must return all of it; a short read
    // frees the block.
    if (bytes && (FAILED(stream->Read(bytes, static_cast<ULONG>(end.QuadPart), &got)) || got != end.QuadPart)) {
        image_free(bytes);
        bytes = nullptr;
    }
    if (bytes)
        *length = end.QuadPart;
    return bytes;
}

// GDI+'s JPEG encoder with its default settings into memory; null when it
// fails or the result is not 1 to 65,000 bytes.
uint8_t* encode_jpeg(GpImage* image, uint64_t* length)
{
    *length = 0;
    IStream* stream = nullptr;
    // The stream owns its own growing memory (TRUE), which Release frees after stream_bytes has
    // copied it.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return nullptr;
    uint8_t* bytes = nullptr;
    // The null parameter list selects the encoder's default quality.
    if (GdipSaveImageToStream(image, stream, &kJpegEncoder, nullptr) == Ok)
        bytes = stream_bytes(stream, length);
    stream->Release();
    return bytes;
}

// The whole file when it has 4 to 65,000 bytes; null otherwise.
uint8_t* read_small_file(const wchar_t* path, uint64_t* length)
{
    *length = 0;
    // The sharing flags let the file open while other programs hold it, including for writing.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    LARGE_INTEGER size = {};
    uint8_t* bytes = nullptr;
    // Outside METAEDIT_THUMB_MIN_BYTES..METAEDIT_THUMB_MAX_BYTES, bytes stays null; the handle is
    // still closed below.
    if (GetFileSizeEx(file, &size) && size.QuadPart >= static_cast<LONGLONG>(METAEDIT_THUMB_MIN_BYTES) &&
        size.QuadPart <= static_cast<LONGLONG>(METAEDIT_THUMB_MAX_BYTES))
        bytes = static_cast<uint8_t*>(image_alloc_array(static_cast<uint64_t>(size.QuadPart), 1));
    DWORD got = 0;
    if (bytes && (!ReadFile(file, bytes, static_cast<DWORD>(size.QuadPart), &got, nullptr) ||
                  got != static_cast<DWORD>(size.QuadPart))) {
        image_free(bytes);
        bytes = nullptr;
    }
    CloseHandle(file);
    if (bytes)
        *length = static_cast<uint64_t>(size.QuadPart);
    return bytes;
}

// The copy the save writes, grown as the layout writes it.
struct MemorySink {
    uint8_t* bytes;
    uint64_t length;
    // Allocated bytes; length is the part already written.
    uint64_t capacity;
};

// The MetaEditSink writer: 1 when the bytes were appended, 0 on size overflow or failed
// allocation. After a 0 the old block stays in the sink for the caller to free.
int write_to_memory(void* context, const uint8_t* bytes, uint64_t length)
{
    auto* sink = static_cast<MemorySink*>(context);
    if (length > UINT64_MAX - sink->length)
        return 0;
    if (sink->length + length > sink->capacity) {
        // Starts at 64 KiB and doubles; for example, a first write of 100000 bytes grows 65536 to
        // 131072. Near the top of the range it takes the exact size instead of doubling.
        uint64_t capacity = sink->capacity ? sink->capacity : 65536;
        while (capacity < sink->length + length)
            capacity = capacity > UINT64_MAX / 2 ? sink->length + length : capacity * 2;
        auto* grown = static_cast<uint8_t*>(image_alloc_array(capacity, 1));
        if (!grown)
            return 0;
        if (sink->length)
            std::memcpy(grown, sink->bytes, sink->length);
        image_free(sink->bytes);
        sink->bytes = grown;
        sink->capacity = capacity;
    }
    if (length)
        std::memcpy(sink->bytes + sink->length, bytes, length);
    sink->length += length;
    return 1;
}

// Looks only at the file name, so a dot in a folder name does not count.
bool has_extension(const wchar_t* path)
{
    return std::wcschr(file_name_part(path), L'.') != nullptr;
}

void on_save_original(MetaThumbJob* t)
{
    const MetaReadJob* job = t->job;
    // Needs an original thumbnail and the mapped file, because the bytes are written straight from
    // the view.
    if (!t->original_length || !job->view)
        return;
    auto* path = static_cast<wchar_t*>(image_alloc_array(kNameUnits, sizeof(wchar_t)));
    if (!path) {
        metaedit_thumb_error_box(t->dialog, kSaveFailed);
        return;
    }
    wcscpy(path, L"EXIF_Thumbnail.jpg");
    if (metaedit_exif_thumb_file_dialog(t->dialog, path, 1, L"Original-Vorschaubild unverändert speichern")) {
        // Refuses to write over the opened file, which is still mapped in job->view.
        if (metaedit_same_file(path, job->path))
            metaedit_thumb_error_box(t->dialog, kOtherName);
        else if (!metaedit_write_bytes_atomic(path, job->view + t->original_offset, t->original_length))
            metaedit_thumb_error_box(t->dialog, kSaveFailed);
    }
    image_free(path);
}

void on_copy(MetaThumbJob* t)
{
    // Copying is offered only when an image is shown; a failed clipboard copy gets its own
    // message.
    if (t->image && !clip_copy_image(t->dialog, t->image, nullptr))
        metaedit_thumb_error_box(t->dialog, L"Das Vorschaubild konnte nicht kopiert werden.");
}

// The effects dialog works on the shown image and previews in the picture
// box; an accepted result must encode into 1 to 65,000 bytes of JPEG.
void on_edit(MetaThumbJob* t)
{
    if (!t->image || !t->width || !t->height)
        return;
    HWND picture = GetDlgItem(t->dialog, METATHUMB_ID_PICTURE);
    RECT area = {};
    // The picture box's screen rectangle, handed to the effects dialog.
    GetWindowRect(picture, &area);
    GpImage* unedited = nullptr;
    uint32_t width = 0, height = 0;
    // On acceptance, t->image holds the edited picture and unedited the one before it. Any other
    // result leaves nothing to keep, and the picture box only needs repainting.
    if (!effect_dialog_open(picture, t->job->instance, &t->image, t->width, t->height, &unedited, &width, &height,
                            nullptr, &area)) {
        refresh(t);
        return;
    }
    uint64_t length = 0;
    uint8_t* jpeg = encode_jpeg(t->image, &length);
    // Only a result that re-encodes within the JPEG size bounds becomes the new preview. Otherwise
    // show_image(t, unedited) disposes the edited image and restores the old one.
    if (jpeg) {
        image_dispose(unedited);
        show_image(t, t->image);
        take_preview(t, jpeg, length);
    } else {
        show_image(t, unedited);
        metaedit_thumb_error_box(t->dialog, L"Das bearbeitete Vorschaubild passt nicht in den EXIF-Block.");
    }
    refresh(t);
}

void on_replace(MetaThumbJob* t)
{
    auto* path = static_cast<wchar_t*>(image_alloc_array(kNameUnits, sizeof(wchar_t)));
    if (!path)
        return;
    // An empty buffer opens the dialog with no proposed name.
    path[0] = 0;
    if (metaedit_exif_thumb_file_dialog(t->dialog, path, 0, L"Eigenes JPEG als Vorschaubild wählen")) {
        uint64_t length = 0;
        // The chosen file's own bytes become the preview unchanged. They are only decoded to prove
        // they form a picture, not re-encoded.
        uint8_t* bytes = read_small_file(path, &length);
        GpImage* image = nullptr;
        if (bytes && decode_bitmap_from_memory(bytes, length, &image)) {
            show_image(t, image);
            take_preview(t, bytes, length);
            refresh(t);
        } else {
            image_free(bytes);
            metaedit_thumb_error_box(t->dialog, L"Bitte ein gültiges JPEG bis 65.000 Bytes wählen. Es muss zusammen mit "
                                                L"den vorhandenen Metadaten in den EXIF-Block passen.");
        }
    }
    image_free(path);
}

void on_save_copy(MetaThumbJob* t)
{
    const MetaReadJob* job = t->job;
    if (!t->preview || !job->view)
        return;
    MemorySink copy = {};
    const MetaEditSink sink = {&copy, write_to_memory};
    // Builds the whole new file in memory before asking for a name. A result of 0 means the
    // thumbnail does not fit, and any other value other than 1 is a general failure, so no dialog
    // appears for a copy that cannot be built.
    const int built = metaedit_replace_exif_thumbnail(job->view, job->file_size, t->preview, t->preview_length, &sink);
    if (built != 1) {
        image_free(copy.bytes);
        metaedit_thumb_error_box(t->dialog, built == 0 ? kDoesNotFit : kSaveFailed);
        return;
    }
    auto* path = static_cast<wchar_t*>(image_alloc_array(kNameUnits, sizeof(wchar_t)));
    if (!path) {
        image_free(copy.bytes);
        metaedit_thumb_error_box(t->dialog, kSaveFailed);
        return;
    }
    wchar_t proposed[FILE_PATH_CAPACITY];
    // Proposes a name from the opened file's path through file_replace_extension. A path without
    // an extension, or a result too long for the buffer, falls back to a fixed name.
    if (has_extension(job->path) && file_replace_extension(job->path, proposed, L"_thumbnail.jpg") &&
        std::wcslen(proposed) < kNameUnits)
        wcscpy(path, proposed);
    else
        wcscpy(path, L"JPEG_thumbnail.jpg");
    bool saved = false;
    if (metaedit_exif_thumb_file_dialog(t->dialog, path, 1, L"JPEG-Kopie mit geändertem Vorschaubild speichern")) {
        if (metaedit_same_file(path, job->path))
            metaedit_thumb_error_box(t->dialog, kOtherName);
        else if (!metaedit_write_bytes_atomic(path, copy.bytes, copy.length))
            metaedit_thumb_error_box(t->dialog, kSaveFailed);
        else
            saved = true;
    }
    image_free(path);
    image_free(copy.bytes);
    if (!saved)
        return;
    ui_message_box_tr(t->dialog, L"Die JPEG-Kopie wurde gespeichert. Das Hauptbild wurde nicht neu komprimiert.", kTitle,
                      MB_OK | MB_ICONINFORMATION);
    // The saved copy holds the change, so the preview is dropped and the dialog closes without the
    // discard question.
    take_preview(t, nullptr, 0);
    EndDialog(t->dialog, IDOK);
}

void on_close(MetaThumbJob* t)
{
    // Asks only when an edited or replaced preview is unsaved; any answer but Yes keeps the dialog
    // open.
    if (t->preview &&
        ui_message_box_tr(t->dialog, L"Nicht gespeicherte Änderungen verwerfen?", kTitle, MB_YESNO | MB_ICONQUESTION) !=
            IDYES)
        return;
    EndDialog(t->dialog, IDCANCEL);
}

void on_init(HWND dialog, MetaThumbJob* t)
{
    // Stored first so that later messages, and the helpers called below, find the job.
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(t));
    t->dialog = dialog;
    // The texts in the interface language now, not only when the window is
    // first activated: the dialog may be shown without ever being activated.
    ui_set_window_text_tr(dialog, kTitle);
    static const struct {
        int id;
        const wchar_t* text;
    } kLabels[] = {
        {METATHUMB_ID_SAVE_ORIGINAL, L"Original speichern..."},
        {METATHUMB_ID_COPY, L"Kopieren"},
        {METATHUMB_ID_EDIT, L"Bearbeiten..."},
        {METATHUMB_ID_REPLACE, L"Ersetzen..."},
        {METATHUMB_ID_NOTE, L"Änderungen werden als JPEG-Kopie gespeichert. Das Hauptbild bleibt unverändert."},
        {METATHUMB_ID_SAVE_COPY, L"JPEG-Kopie speichern..."},
        {IDOK, L"Schließen"},
    };
    for (const auto& label : kLabels)
        ui_set_dlg_item_text_tr(dialog, label.id, label.text);
    metaedit_thumb_info_text(dialog, t);
    ui_center_on_owner(dialog, GetWindow(dialog, GW_OWNER));
}

void on_command(MetaThumbJob* t, int id)
{
    switch (id) {
    case METATHUMB_ID_SAVE_ORIGINAL: on_save_original(t); break;
    case METATHUMB_ID_COPY: on_copy(t); break;
    case METATHUMB_ID_EDIT: on_edit(t); break;
    case METATHUMB_ID_REPLACE: on_replace(t); break;
    case METATHUMB_ID_SAVE_COPY: on_save_copy(t); break;
    case IDOK:
    // The Close button, Esc and the window's close box all reach here as IDOK or IDCANCEL, so each
    // one passes the unsaved-change question.
    case IDCANCEL: on_close(t); break;
    default: break;
    }
}

}  // namespace

// Passing null returns to the system calls.
void metathumb_set_file_calls(const AtomicFileCalls* calls) { g_thumb_calls = calls; }

void metaedit_thumb_error_box(HWND owner, const wchar_t* text)
{
    ui_message_box_tr(owner, text, kTitle, MB_OK | MB_ICONERROR);
}

void metaedit_thumb_info_text(HWND dialog, const MetaThumbJob* t)
{
    const bool image = t->image && t->width && t->height;
    if (image) {
        wchar_t line[256];
        // The byte count is the preview's after a change and the original's otherwise.
        ui_snformat_tr(line, 256, L"Eingebettetes JPEG: %u × %u Pixel, %zu Bytes%s", t->width, t->height,
                       static_cast<size_t>(t->preview ? t->preview_length : t->original_length),
                       t->preview ? ui_tr(L" (geändert)") : L"");
        SetDlgItemTextW(dialog, METATHUMB_ID_INFO, line);
    } else {
        ui_set_dlg_item_text_tr(dialog, METATHUMB_ID_INFO, L"Kein unterstütztes JPEG-Vorschaubild in EXIF vorhanden.");
    }
    // Copy and Edit need a measured image, Save original needs original bytes, and Save copy needs
    // a changed preview.
    EnableWindow(GetDlgItem(dialog, METATHUMB_ID_COPY), image);
    EnableWindow(GetDlgItem(dialog, METATHUMB_ID_EDIT), image);
    EnableWindow(GetDlgItem(dialog, METATHUMB_ID_SAVE_ORIGINAL), t->original_length != 0);
    EnableWindow(GetDlgItem(dialog, METATHUMB_ID_SAVE_COPY), t->preview != nullptr);
}

RECT metathumb_fit_rect(int box_width, int box_height, uint32_t image_width, uint32_t image_height)
{
    RECT r = {0, 0, 0, 0};
    if (box_width <= 0 || box_height <= 0 || !image_width || !image_height)
        return r;
    // The smaller ratio, compared without rounding: bw/iw < bh/ih.
    const bool by_width = static_cast<uint64_t>(box_width) * image_height <= static_cast<uint64_t>(box_height) * image_width;
    int64_t w, h;
    if (by_width) {
        w = box_width;
        h = (static_cast<int64_t>(image_height) * box_width + image_width / 2) / image_width;
    } else {
        h = box_height;
        w = (static_cast<int64_t>(image_width) * box_height + image_height / 2) / image_height;
    }
    // A very thin image still gets at least one pixel in each direction.
    if (w < 1)
        w = 1;
    if (h < 1)
        h = 1;
    r.left = static_cast<LONG>((box_width - w) / 2);
    r.top = static_cast<LONG>((box_height - h) / 2);
    r.right = r.left + static_cast<LONG>(w);
    r.bottom = r.top + static_cast<LONG>(h);
    return r;
}

void metathumb_draw(HDC dc, const RECT* box, GpImage* image)
{
    // Fills the box white first, so an absent image or a failed draw leaves a blank box.
    FillRect(dc, box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    uint32_t width = 0, height = 0;
    if (!image || !image_get_size_checked(image, &width, &height))
        return;
    const RECT fit = metathumb_fit_rect(box->right - box->left, box->bottom - box->top, width, height);
    if (fit.right <= fit.left)
        return;
    GpGraphics* graphics = nullptr;
    if (GdipCreateFromHDC(dc, &graphics) != Ok)
        return;
    // Nearest-neighbour sampling with half-pixel offset keeps the pixels of an enlarged small
    // thumbnail sharp and aligned.
    GdipSetInterpolationMode(graphics, InterpolationModeNearestNeighbor);
    GdipSetPixelOffsetMode(graphics, PixelOffsetModeHalf);
    GdipDrawImageRectRectI(graphics, image, box->left + fit.left, box->top + fit.top, fit.right - fit.left,
                           fit.bottom - fit.top, 0, 0, static_cast<INT>(width), static_cast<INT>(height), UnitPixel,
                           nullptr, nullptr, nullptr);
    GdipDeleteGraphics(graphics);
}

int metaedit_exif_thumb_file_dialog(HWND owner, wchar_t* path, int save, const wchar_t* title)
{
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    // The filter is a pair of NUL-separated texts, and the literal's own NUL supplies the closing
    // double NUL.
    dialog.lpstrFilter = L"JPEG (*.jpg;*.jpeg)\0*.jpg;*.jpeg\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = kNameUnits;
    dialog.lpstrDefExt = L"jpg";
    dialog.lpstrTitle = title;
    // A save warns before overwriting, while an open requires an existing file; neither changes
    // the working folder.
    dialog.Flags = save ? OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR
                        : OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    return ui_file_dialog(&dialog, save) && path[0] ? 1 : 0;
}

int metaedit_same_file(const wchar_t* a, const wchar_t* b)
{
    // Equal spellings, ignoring case, match without opening anything.
    if (CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL)
        return 1;
    BY_HANDLE_FILE_INFORMATION info[2];
    const wchar_t* paths[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        // Otherwise both files are opened for their identity, and different paths to one file
        // match on volume serial and file index. A target that cannot be opened, such as a new
        // file, counts as different.
        HANDLE file = CreateFileW(paths[i], FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 0;
        const BOOL got = GetFileInformationByHandle(file, &info[i]);
        CloseHandle(file);
        if (!got)
            return 0;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

IStream* metaedit_memory_stream(const uint8_t* bytes, uint64_t length)
{
    // Lengths of 4 GiB and above are refused, as is a null pointer with bytes to copy.
    if (length >= 0x100000000ull || (length && !bytes))
        return nullptr;
    // At least one byte, because a zero-length block cannot be allocated; SetSize below brings the
    // stream back to zero.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(length ? length : 1));
    if (!memory)
        return nullptr;
    void* target = GlobalLock(memory);
    if (!target) {
        GlobalFree(memory);
        return nullptr;
    }
    if (length)
        std::memcpy(target, bytes, static_cast<size_t>(length));
    GlobalUnlock(memory);
    IStream* stream = nullptr;
    // On success the stream owns the block (TRUE) and frees it on Release; only on failure must it
    // be freed here.
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        GlobalFree(memory);
        return nullptr;
    }
    // The stream's size is the block's, which GlobalAlloc may round up.
    ULARGE_INTEGER size;
    size.QuadPart = length;
    if (FAILED(stream->SetSize(size))) {
        stream->Release();
        return nullptr;
    }
    return stream;
}

int metaedit_write_bytes_atomic(const wchar_t* path, const uint8_t* bytes, uint64_t length)
{
    IStream* stream = metaedit_memory_stream(bytes, length);
    if (!stream)
        return 0;
    // Returns whatever encode_atomic_write_with reports, with the memory stream as its source.
    const AtomicFileCalls* calls = g_thumb_calls ? g_thumb_calls : encode_atomic_system_calls();
    const int written = encode_atomic_write_with(calls, stream, path, nullptr, 1);
    stream->Release();
    return written;
}

INT_PTR CALLBACK metaedit_exif_thumb_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_INITDIALOG) {
        // lparam is the job that metathumb_open_dialog passes to ui_modal_dialog_box.
        on_init(dialog, reinterpret_cast<MetaThumbJob*>(lparam));
        return TRUE;
    }
    MetaThumbJob* t = thumb_of(dialog);
    if (!t)
        return FALSE;
    switch (message) {
    case WM_COMMAND:
        on_command(t, LOWORD(wparam));
        return TRUE;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        // Only the owner-drawn picture box is painted here.
        if (item->CtlID != METATHUMB_ID_PICTURE)
            return FALSE;
        metathumb_draw(item->hDC, &item->rcItem, t->image);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

void metathumb_open_dialog(MetaReadJob* job, uint64_t thumbnail_offset, uint64_t thumbnail_length)
{
    MetaThumbJob t = {};
    t.job = job;
    // The range is checked as offset ≤ size and length ≤ size − offset, which cannot overflow. A
    // zero or out-of-range thumbnail opens the dialog with no image, so only Replace is useful.
    if (thumbnail_length && job->view && thumbnail_offset <= job->file_size &&
        thumbnail_length <= job->file_size - thumbnail_offset) {
        GpImage* image = nullptr;
        if (!decode_bitmap_from_memory(job->view + thumbnail_offset, thumbnail_length, &image)) {
            // A thumbnail that is present but cannot be decoded stops here, and no dialog opens.
            metaedit_thumb_error_box(job->owner, L"Das eingebettete Vorschaubild konnte nicht dekodiert werden.");
            return;
        }
        t.original_offset = thumbnail_offset;
        t.original_length = thumbnail_length;
        show_image(&t, image);
    }
    ui_modal_dialog_box(job->instance, MAKEINTRESOURCEW(METATHUMB_DIALOG_ID), job->owner, metaedit_exif_thumb_dlg_proc,
                        reinterpret_cast<LPARAM>(&t));
    // The dialog has ended: the shown image and any unsaved preview are released here.
    image_dispose(t.image);
    image_free(t.preview);
}
