// Shared by Tamsel's window tests: a message pump and the stored language
// put back after a test switched it.
#pragma once
#include <windows.h>

#include <vector>

// Dispatches every message waiting for this thread.
void tamsel_test_pump();

// Remembers Tamsel's language and its stored `Language` value; puts both
// back (the value, or its absence) when it goes.
class KeptLanguage {
public:
    KeptLanguage();
    KeptLanguage(const KeptLanguage&) = delete;
    KeptLanguage& operator=(const KeptLanguage&) = delete;
    ~KeptLanguage();

private:
    int index_;
    bool present_ = false;
    DWORD type_ = 0;
    std::vector<BYTE> data_;
};
