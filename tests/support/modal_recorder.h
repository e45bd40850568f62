// Records every message box the program shows while alive (through the
// modal hook of core/ui_modal.h) and answers each with `answer`.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct ModalRecorder {
    struct Box {
        std::wstring caption, text;
        UINT type;
    };
    explicit ModalRecorder(int answer = IDOK);
    ~ModalRecorder();
    ModalRecorder(const ModalRecorder&) = delete;
    ModalRecorder& operator=(const ModalRecorder&) = delete;
    std::vector<Box> boxes;
    int answer;
};
