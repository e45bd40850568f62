/*
 * tamsel_test_pump drains this thread's message queue without waiting for more. KeptLanguage
 * captures Tamsel's current language index and its stored Language value when constructed and
 * restores both when destroyed.
 */
#include "tests/tamsel/tamsel_test_support.h"

#include "core/settings.h"
#include "core/settings_catalog.h"
#include "tamsel/tamsel_startup.h"

void tamsel_test_pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

KeptLanguage::KeptLanguage() : index_(tamsel_language_index())
{
    SettingsKey key = nullptr;
    if (settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_TAMSEL, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    data_.resize(256);
    DWORD size = static_cast<DWORD>(data_.size());
    // Any result other than ERROR_SUCCESS counts as no stored value, and the buffer is then cut to
    // the bytes actually read.
    present_ = settings_query_value(key, L"Language", &type_, data_.data(), &size) == ERROR_SUCCESS;
    data_.resize(present_ ? size : 0);
    settings_close_key(key);
}

KeptLanguage::~KeptLanguage()
{
    tamsel_set_language(index_);
    // The language is switched and its messages are dispatched before the stored value is written,
    // so the saved bytes are what remains in the key.
    tamsel_test_pump();
    if (!present_) {
        settings_set_or_delete_marker(SETTINGS_KEY_TAMSEL, L"Language", 0);
        return;
    }
    SettingsKey key = nullptr;
    if (settings_create_key(SETTINGS_KEY_TAMSEL, KEY_WRITE, &key) == ERROR_SUCCESS) {
        settings_set_value(key, L"Language", type_, data_.data(), static_cast<DWORD>(data_.size()));
        settings_close_key(key);
    }
}
