// A banner: bold text on a coloured ramp, optionally framed and with a shadow. Dialogs put
// banners over placeholder controls of their layouts.
#pragma once
#include <QColor>
#include <QFont>
#include <QWidget>
#include <array>
#include <vector>

class CTitleStatic : public QWidget {
    Q_OBJECT
public:
    // Style flags.
    static constexpr unsigned kInsetLeft = 0x001;
    static constexpr unsigned kCentred = 0x002;
    static constexpr unsigned kRight = 0x004;
    static constexpr unsigned kRampFull = 0x008;
    static constexpr unsigned kRampHill = 0x010;
    static constexpr unsigned kRampValley = 0x020;
    static constexpr unsigned kShadow = 0x040;
    static constexpr unsigned kRampPart = 0x080;
    static constexpr unsigned kFrame = 0x100;
    static constexpr unsigned kMultiLine = 0x200;
    static constexpr unsigned kRampFlags = kRampFull | kRampHill | kRampValley | kRampPart;

    struct Colours {
        QColor text, shadow, colour1, colour2;
    };
    using Palette = std::array<QColor, 256>;

    explicit CTitleStatic(QWidget* parent = nullptr);

    // Creates the banner over rect of parent; colours null gives the default colours.
    void CreateTitle(const QRect& rect, QWidget* parent, unsigned style, const QString& text, const Colours* colours);
    // Replaces each placeholder by a banner at its place with its text (style kInsetLeft).
    static void CreateTitleStatics(
        const std::vector<QWidget*>& placeholders, const std::vector<CTitleStatic*>& banners);

    void SetTitleText(const QString& text);
    QString TitleText() const { return m_text; }
    void SetBkColor(const QColor& colour);
    QFont GetLogFont() const { return m_font; }
    void SetLogFont(const QFont& font) { m_font = font; }
    const Colours& GetColours() const { return m_colours; }
    const Palette& GetPalette() const { return m_palette; }
    unsigned Style() const { return m_style; }

    // The palette index of column x of a client area width wide.
    static int ColumnIndex(unsigned style, int x, int width);
    // The default colour 1 from the button shadow colour.
    static QColor DefaultColour1(const QColor& btnShadow, unsigned style);
    // Colour 2 (index 0) blending into colour 1 (index 255); channels raised to at least 64.
    static Palette BuildPalette(const QColor& colour1, const QColor& colour2);

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QRect TextRect() const;
    void DefaultColours();

    QString m_text;
    unsigned m_style = 0;
    Colours m_colours;
    bool m_defaultColours = true;
    Palette m_palette;
    QFont m_font;
};
