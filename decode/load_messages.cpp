/*
 * Picks the message for a failed load by running a fixed series of tests on a DecodeFailure, where
 * each later match replaces the text chosen before it. All texts are literals defined in this
 * file, so the returned pointer never has to be freed by the caller.
 */
#include "decode/load_messages.h"

#include "decode/sniff.h"
#include "decode/supported_extensions.h"

const wchar_t kDecodeTextGenericFailure[] = L"Die Bilddatei konnte nicht geladen werden.";

namespace {

const wchar_t kHeicRejected[] =
    L"HEIC-DLL abgewiesen. Bitte genau eine unveränderte VLHEIC_1.23.7.dll oder VLHEIC_1.23.7.upx.dll neben die "
    L"EXE legen. SHA-256-Prüfung oder DLL-Initialisierung fehlgeschlagen.";
const wchar_t kWicFailure[] =
    L"Die Datei konnte mit den installierten Windows-WIC-Codecs nicht gelesen werden. HEIC benötigt einen "
    L"HEIF-/HEVC-Decoder, Kamera-RAW einen passenden RAW-Decoder. Auch ein nicht unterstütztes Profil oder eine "
    L"beschädigte Datei kann die Ursache sein.";
const wchar_t kXcfFailure[] =
    L"XCF-Vorschau nicht möglich. Unterstützt werden normale Rasterebenen mit Transparenz und Masken. Gruppen, "
    L"andere Mischmodi, ICC-Profile, verknüpfte Ebenen und besondere Kompositionsräume benötigen GIMP.";
const wchar_t kPdfNeedsWindows10[] =
    L"PDF-Anzeige ist nur unter Windows 10 bzw. Windows 11 mit verfügbarer Windows-PDF-Funktion möglich.";
const wchar_t kPdfTooLarge[] =
    L"Die PDF-Seite ist bei dieser Auflösung zu groß. Bitte die PDF-Auflösung verringern (höchstens 64 Millionen "
    L"Pixel).";
const wchar_t kPdfProtected[] = L"Die PDF-Datei ist kennwortgeschützt oder der Zugriff wurde verweigert.";
const wchar_t kPdfFailure[] = L"Die PDF-Seite konnte mit der Windows-PDF-Funktion nicht geladen werden.";

// HRESULT values that the PDF request can report. They are compared after pdf_result is cast to
// unsigned, so the signed field can match these 0x8... constants.
constexpr uint32_t kENotImpl = 0x80004001u;
constexpr uint32_t kPageTooLarge = 0x800700DFu;
constexpr uint32_t kEAccessDenied = 0x80070005u;
constexpr uint32_t kPasswordProtected = 0x8007052Bu;

}  // namespace

const wchar_t* decode_failure_text(const DecodeFailure& failure)
{
    const wchar_t* text = kDecodeTextGenericFailure;
    if (decode_is_heic_ext(failure.path) && failure.heic_rejected)
        text = kHeicRejected;
    else if (decode_is_wic_ext(failure.path))
        text = kWicFailure;
    // This check is separate from the HEIC/WIC chain, so a ".xcf" path gets the XCF text whatever
    // was picked above.
    if (decode_ext_equals(failure.path, L".xcf"))
        text = kXcfFailure;
    // This runs last and sets a text for every possible result, so in PDF mode the path-based
    // choices never survive. For example, an E_ACCESSDENIED result gives the protection text even
    // for a path that ends in ".xcf".
    if (failure.mode == DECODE_MODE_PDF) {
        const uint32_t result = static_cast<uint32_t>(failure.pdf_result);
        if (result == kENotImpl)
            text = kPdfNeedsWindows10;
        else if (result == kPageTooLarge)
            text = kPdfTooLarge;
        else if (result == kEAccessDenied || result == kPasswordProtected)
            text = kPdfProtected;
        else
            text = kPdfFailure;
    }
    return text;
}
