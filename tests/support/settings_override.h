// Sets DWORD values under the viewer's settings key for one test and puts
// the old state back (the value, or its absence) when it goes.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

class SettingsOverride {
public:
    SettingsOverride() = default;
    SettingsOverride(const SettingsOverride&) = delete;
    SettingsOverride& operator=(const SettingsOverride&) = delete;
    ~SettingsOverride();
    void set(const wchar_t* name, DWORD value);

private:
    struct Saved {
        std::wstring name;
        bool existed;
        DWORD value;
    };
    std::vector<Saved> saved_;
};
