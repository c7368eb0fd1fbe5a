// The one entry point of the options dialog for the running program.
#pragma once
class IOptHost;
class QWidget;

struct OptDlgResult {
    int result = 0;              // kIdOk after OK or after Cancel once an Apply succeeded, else kIdCancel
    bool docketChanged = false;  // the docket definition must be read again
    bool hotKeysChanged = false; // texts that show hot keys must be rebuilt
};

// Runs the modal dialog over owner and removes the dialog's foot-control test listener
// afterwards.
OptDlgResult ShowOptionsDialog(QWidget* owner, IOptHost& host, bool readOnly);
