// The settings transfer's file dialogs: the toolkit's file dialog with the transfer's filter,
// title, start folder and its own view state. Installed at start-up.
#pragma once
#include "ExpOpt.h"

class CExpOptDialogs : public IExpOptDialogs {
public:
    std::string AskPath(const ExpOptDialogSpec& req, void* parent) override;
    static void Install();
};
