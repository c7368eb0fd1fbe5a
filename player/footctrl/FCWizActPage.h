// The wizard's event page: Start, then press and release each pedal once; the prompt names
// the next pedal and the pedal labels light up as the map learns them.
#pragma once
#include "FCWizController.h"

#include <QWizardPage>

#include <array>

class CFCWizSheet;
class CTitleStatic;
class QPushButton;

class CFCWizActPage : public QWizardPage, public IFCWizView {
    Q_OBJECT
public:
    explicit CFCWizActPage(CFCWizSheet& sheet);
    ~CFCWizActPage() override;

    void initializePage() override;
    void cleanupPage() override;
    bool validatePage() override;
    bool isComplete() const override;

    // What it shows, for the controller.
    void SetPrompt(const std::string& text) override;
    void SetLabelColor(int label, uint32_t rgb) override;
    void SetStartText(const std::string& text) override;
    void SetWizButtons(int flags) override;
    void ShowMessage(unsigned strId, bool error) override;
    void ShowErrBox() override;
    void PostToSelf(int w, int l) override;

    QPushButton* StartButton() const { return m_start; }
    QString PromptText() const;
    uint32_t LabelColor(int label) const { return m_colors[size_t(label)]; }
    QString LabelText(int label) const;
    bool IsLabelShown(int label) const;

protected:
    bool event(QEvent* e) override;

private:
    void PlaceLabels(int pedals);

    CFCWizSheet& m_sheet;
    CTitleStatic* m_prompt;
    QPushButton* m_start;
    std::array<CTitleStatic*, 3> m_labels {};
    std::array<uint32_t, 3> m_colors {};
    int m_buttons = 0;
};
