// One sound image strip: turns the level slots of the open recording into the picture of its
// surface. The overview strip (kind 0) shows the whole recording as a level-density picture
// with a time ruler; the detail strip (kind 1) a zoomed stretch in one of three draw types
// (level, wave, dots) with a time and a level ruler. On a copy of the picture both draw the
// play position, the pointer line and the selection, the overview also the detail strip's
// range. Columns count from the left, rows from the bottom.
//
// Runs on the UI thread only, over the display copy of the slots, so it takes no lock.
#pragma once
#include "BitmapFromPoints.h"
#include "LabelStrip.h"
#include "SndImgData.h"
#include "SndImgSurface.h"

#include <memory>
#include <string>
#include <vector>

class CReleaseModeDebug;

class SndImgWnd {
public:
    enum Kind { Overview = 0, Detail = 1, Unbound = 2 };
    enum DrawTypeKind { TypeLevel = 0, TypeWave = 1, TypeDots = 2 };
    static constexpr double kNoPointer = -2147483648.0;

    struct ScaleElem {
        int level = 0;
        int position = 0;
        double value = 0;
        double step = 0;
        std::string text;
        int textWidth = 0;
    };
    enum Direction { AlongColumns, AlongRows };
    struct ScaleArgs {
        const double* steps = nullptr;
        int count = 0;
        int p0 = 0, p1 = 0;
        double base = 0, perPixel = 0;
        int minSpacing = 0;
        uint32_t colour = 0;
        Direction dir = AlongColumns;
        int sizeW = -1, sizeH = -1; // -1: the picture's
        int offset = 0;
    };

    SndImgWnd() = default;
    void Init(ISndImgSurface* surface, Kind kind, ISndImgStripHost* host, CReleaseModeDebug* log = nullptr);

    void Draw(bool force, const std::vector<SndImgData::MSS_DESCR>& slots, const WAVEFORMATEX* fmt, double duration,
        double position, double start, double levelZoom, double secPerPixel);
    void RedrawMarks();
    void DrawDragSel(double a, double b);

    int SecToX(double t) const;
    double XToSec(int x, double* secPerPixel = nullptr) const;
    bool IsNearX(double a, double b) const;
    bool IsNearSelEdge(double a, double b, double t) const;
    std::string GetTipText(int x, const SndImgData& data) const;

    void SetPointer(double sec) { m_pointer = sec; }
    double Pointer() const { return m_pointer; }
    Kind GetKind() const { return m_kind; }
    int Width() const { return m_w; }
    int Height() const { return m_h; }
    double Start() const { return m_start; }
    double SecPerPixel() const { return m_secPerPixel; }
    double Duration() const { return m_duration; }
    // The composed picture and the last presented one (picture with marks).
    const CBitmapFromPoints& Picture() const { return m_image; }
    const CBitmapFromPoints& Presented() const { return m_work; }
    const std::vector<ScaleElem>& TimeTicks() const { return m_timeTicks; }
    const std::vector<ScaleElem>& LevelTicks() const { return m_levelTicks; }
    const std::vector<ScaleElem>& LevelLabels() const { return m_levelLabels; }

    static const double kTimeSteps[12];
    static const double kLevelSteps[16];
    static const int kTickLen[6];

    // Ruler ticks into out (emptied first), drawn into pic.
    static void MakeScale(CBitmapFromPoints& pic, const ScaleArgs& a, std::vector<ScaleElem>& out);
    // The lowest tick level whose labels, centred on their ticks, stay 30 pixels apart.
    static int TimeLabelThreshold(const std::vector<ScaleElem>& ticks);
    // The level ruler's labels with their texts and rows (counted from the top).
    static std::vector<ScaleElem> LevelLabelsOf(
        const std::vector<ScaleElem>& ticks, bool wave, double levelZoom, int h);
    // Draws the level labels that do not overlap into the strip, right-aligned at the widest
    // text; the indices drawn.
    static std::vector<int> LayOutLevelLabels(CLabelStrip& strip, const std::vector<ScaleElem>& labels, int& widest);

private:
    struct Band {
        int x0 = -1, x1 = -1, bottom = 0, height = 0;
        bool visible = false, outline = false;
        uint32_t colour = 0;
        int weight = 3;
    };
    struct Column {
        int f = 0, l = 0;
        bool computed = true, book = false;
        bool missing = false; // a slot whose audio could not be read
    };

    bool ReadSize(int& w, int& h) const;
    void ComposeOverview(bool force, const std::vector<SndImgData::MSS_DESCR>& slots, double duration);
    bool ComposeDetail(bool force, const std::vector<SndImgData::MSS_DESCR>& slots, double duration, double start,
        double levelZoom, double secPerPixel);
    void OverviewColumn(int x, const std::vector<SndImgData::MSS_DESCR>& slots, std::vector<int>& count);
    bool DetailColumn(int x, int F, int S, const std::vector<SndImgData::MSS_DESCR>& slots, std::vector<int>& count);
    void SpanColumn(int x, const Column& c, int low, int high);
    bool LevelColumn(int x, const Column& c, const std::vector<SndImgData::MSS_DESCR>& slots);
    bool WaveColumn(int x, const Column& c, const std::vector<SndImgData::MSS_DESCR>& slots);
    bool DotsColumn(int x, const Column& c, const std::vector<SndImgData::MSS_DESCR>& slots, std::vector<int>& count);
    void HistogramColumn(int x, const Column& c, const std::vector<int>& count, int rows, int n);
    Column SlotRange(int f, int l, const std::vector<SndImgData::MSS_DESCR>& slots, bool books) const;
    const std::vector<int>& Table(bool log, int h);

    void DrawTimeRuler(int first, int last);
    void DrawTimeLabels();
    void DrawLevelRuler();
    void PlaceLevelLabels(int left);

    void DrawMarks(const SndImgSelection& sel, bool pointer, bool positionFirst);
    void BlendLine(double sec, uint32_t colour);
    void DrawBands(const SndImgSelection& sel);
    Band SelectionBand(const SndImgSelection& sel) const;
    Band DetailRangeBand() const;
    void DrawBand(const Band& b);
    bool PointerShownOnOverview(double s) const;
    void Present();

    ISndImgSurface* m_surface = nullptr;
    ISndImgStripHost* m_host = nullptr;
    CReleaseModeDebug* m_log = nullptr;
    Kind m_kind = Unbound;
    double m_pointer = kNoPointer;
    double m_start = 0, m_duration = 0, m_levelZoom = -1, m_secPerPixel = -1, m_position = -1;
    int m_w = 0, m_h = 0;
    int m_drawType = 0;
    int m_channels = 0;
    unsigned m_sampleRate = 0;
    std::vector<int> m_table;
    int m_tableH = -1;
    bool m_tableLog = true;
    std::unique_ptr<CLabelStrip> m_timeLabels, m_levelLabelStrip;
    CBitmapFromPoints m_image, m_work;
    std::vector<ScaleElem> m_timeTicks, m_levelTicks, m_levelLabels;
};
