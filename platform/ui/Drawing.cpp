/*
 * Renders text, 3-D edges, frame-control looks and sort arrows onto a TCanvas through a QPainter
 * obtained from WithPainter. DrawText runs its text through a fixed pipeline: line endings are
 * normalised, each paragraph has its accelerator marks resolved by ResolvePrefixes, is optionally
 * split by BreakWords, and each line is optionally shortened by CutToFit; only then are heights
 * and widths measured and the lines painted. TextMeasure gives every stage the same notion of
 * width, so the tab stops counted when breaking or cutting match those used when drawing.
 * DrawFrameControl builds its looks from DrawEdge, Ring, DrawCheckMark and DrawArrow, with colours
 * taken from the fixed system colour constants.
 */
#include "platform/ui/Drawing.h"

#include "platform/ui/QtBridge.h"

#include <QFontMetrics>
#include <algorithm>
#include <vector>

namespace mv {
namespace {

// One line of formatted text: what is shown and which of its characters are underlined.
struct TextLine {
    // Text holds the characters with the marks already removed; Underlined holds indexes into
    // Text, not into the raw string, so they must be shifted or dropped whenever Text is cut or
    // split.
    QString Text;
    std::vector<int> Underlined;
};

// Measures text the way DrawText paints it, with tabs handled apart from the other characters. It
// keeps only a reference to the metrics, so the QFontMetrics passed in must outlive it; DrawText
// keeps both as locals of the same call.
class TextMeasure {
public:
    TextMeasure(const QFontMetrics& metrics, uint32_t format) : FMetrics(metrics) {
        FExpandTabs = format & DT_EXPANDTABS;
        // With DT_TABSTOP the count of characters per stop is read from bits 8 to 15 of format; a
        // zero there still yields a tab width of at least one pixel through the max below.
        const int perStop = (format & DT_TABSTOP) ? static_cast<int>((format >> 8) & 0xFF) : 8;
        // The stop spacing is characters per stop times the font's average character width, e.g. 8
        // characters of 7 pixels give 56; the inner max keeps a font reporting 0 from making a
        // zero divisor in Width.
        FTabWidth = std::max(1, perStop * std::max(1, metrics.averageCharWidth()));
    }
    // Width of a line, tabs at their stops when expanded (else as nothing).
    int Width(const QString& text) const {
        int x = 0;
        for (const QString& piece : Pieces(text)) {
            // A tab jumps to the next multiple of the tab width and always moves forward: with a
            // 56-pixel stop, x 30 becomes 56 and x 56 becomes 112. Unexpanded tabs add nothing,
            // and DrawText draws nothing for them either.
            if (piece == QStringLiteral("\t"))
                x = FExpandTabs ? (x / FTabWidth + 1) * FTabWidth : x;
            else
                x += FMetrics.horizontalAdvance(piece);
        }
        return x;
    }
    // The text split into runs without tabs and single tabs.
    static std::vector<QString> Pieces(const QString& text) {
        // Each tab becomes its own one-character piece and the text between tabs stays whole, so
        // each run is measured in one call; consecutive tabs give consecutive tab pieces and never
        // an empty run.
        std::vector<QString> out;
        QString run;
        for (QChar c : text) {
            if (c == QLatin1Char('\t')) {
                if (!run.isEmpty()) out.push_back(run);
                run.clear();
                out.push_back(QStringLiteral("\t"));
            } else
                run += c;
        }
        if (!run.isEmpty()) out.push_back(run);
        return out;
    }
    int TabWidth() const { return FTabWidth; }
    bool ExpandTabs() const { return FExpandTabs; }

private:
    const QFontMetrics& FMetrics;
    bool FExpandTabs = false;
    int FTabWidth = 8;
};

// Resolves the accelerator marks of one line.
TextLine ResolvePrefixes(const QString& raw, uint32_t format) {
    TextLine line;
    // With DT_NOPREFIX the text passes unchanged and nothing is underlined.
    if (format & DT_NOPREFIX) {
        line.Text = raw;
        return line;
    }
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == QLatin1Char('&')) {
            // A doubled mark stands for one literal ampersand and marks nothing; skipping the
            // second character keeps it from starting a mark of its own.
            if (i + 1 < raw.size() && raw[i + 1] == QLatin1Char('&')) {
                line.Text += QLatin1Char('&');
                ++i;
                continue;
            }
            // The mark records the index the next character will take in the output, e.g. "Save
            // &As" gives Text "Save As" with index 5 underlined. A lone mark at the end of the
            // line is dropped with nothing underlined, and DT_HIDEPREFIX drops every mark the same
            // way.
            if (i + 1 < raw.size() && !(format & DT_HIDEPREFIX))
                line.Underlined.push_back(static_cast<int>(line.Text.size()));
            continue;
        }
        line.Text += raw[i];
    }
    return line;
}

// Breaks one paragraph into lines no wider than `width` between words (a word wider
// than the line stays whole on its own line).
std::vector<TextLine> BreakWords(const TextLine& paragraph, int width, const TextMeasure& measure) {
    // Each pass builds one line from start: the inner loop takes a run of blanks plus the
    // following word at a time and stops before the first run that would pass width. Example with
    // width 50 and "aa bb cc", where "aa" measures 20, "aa bb" 45 and "aa bb cc" 70: the first
    // line ends after bb, the blank is skipped and cc starts the second line.
    std::vector<TextLine> out;
    const QString& text = paragraph.Text;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start, lastFit = -1;
        // Grow word by word.
        while (true) {
            qsizetype next = end;
            while (next < text.size() && text[next] == QLatin1Char(' ')) ++next;
            while (next < text.size() && text[next] != QLatin1Char(' ')) ++next;
            if (next == end) break;
            // lastFit below zero means no word is on the line yet, so the first word is always
            // taken even when it alone is wider than width; this keeps an over-long word whole and
            // makes every pass move start forward.
            if (measure.Width(text.mid(start, next - start)) > width && lastFit >= 0) break;
            lastFit = next;
            end = next;
            if (next >= text.size()) break;
        }
        // Only an empty paragraph gets here with nothing taken, and it yields one empty line.
        if (lastFit < 0) end = text.size();
        TextLine line;
        line.Text = text.mid(start, end - start);
        // Underline indexes are rebased to the line's start; marks that fell on the blanks dropped
        // at a break are lost.
        for (int u : paragraph.Underlined)
            if (u >= start && u < end) line.Underlined.push_back(static_cast<int>(u - start));
        out.push_back(line);
        // The blanks where the line broke belong to no line.
        qsizetype next = end;
        while (next < text.size() && text[next] == QLatin1Char(' ')) ++next;
        // Trailing blanks after the last word end the loop instead of starting an empty line.
        if (next >= text.size()) break;
        start = next;
    }
    if (out.empty()) out.push_back(TextLine{});
    return out;
}

const QString Ellipsis = QStringLiteral("...");

// Shortens a line wider than width by trying the path form, then the word form, each only when its
// flag is set, then plain removal of characters from the end, which runs whenever no earlier form
// returned. The later stages work on text, which may already hold the path form's result.
void CutToFit(TextLine& line, int width, uint32_t format, const TextMeasure& measure) {
    if (measure.Width(line.Text) <= width) return;
    QString text = line.Text;
    // The tail keeps the last separator and everything after it, and characters go one at a time
    // from just before the separator: "/usr/lib/x.so" tries "/usr/li.../x.so", then
    // "/usr/l.../x.so", and so on.
    if (format & DT_PATH_ELLIPSIS) {
        const qsizetype sep =
            std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
        // A separator at index 0, or none at all, gives no path form.
        if (sep > 0) {
            const QString tail = text.mid(sep);
            for (qsizetype keep = sep - 1; keep >= 0; --keep) {
                const QString candidate = text.left(keep) + Ellipsis + tail;
                // At keep 0 the candidate, just the ellipsis and the tail, is taken even if still
                // too wide, and the later stages continue from that text; the marks are cleared
                // since their positions no longer match.
                if (measure.Width(candidate) <= width || keep == 0) {
                    line.Text = candidate;
                    line.Underlined.clear();
                    if (measure.Width(candidate) <= width) return;
                    text = candidate;
                    break;
                }
            }
        }
    }
    // Word form: cut back to each earlier blank in turn, longest first, and keep the first
    // candidate that fits with the ellipsis; a blank at index 0 or no blank left ends the search
    // without a result.
    if (format & DT_WORD_ELLIPSIS) {
        qsizetype end = text.size();
        while (end > 0) {
            end = text.lastIndexOf(QLatin1Char(' '), end - 1);
            if (end <= 0) break;
            const QString candidate = text.left(end) + Ellipsis;
            if (measure.Width(candidate) <= width) {
                line.Text = candidate;
                line.Underlined.erase(std::remove_if(line.Underlined.begin(), line.Underlined.end(),
                                                     [&](int u) { return u >= end; }),
                                      line.Underlined.end());
                return;
            }
        }
    }
    // At the end: characters go one by one until the rest and "..." fit.
    qsizetype keep = text.size();
    while (keep > 0 && measure.Width(text.left(keep) + Ellipsis) > width) --keep;
    // keep can reach 0, giving just the ellipsis even when that alone is wider than width. Marks
    // at or past keep are dropped; those before the cut keep their indexes.
    line.Text = text.left(keep) + Ellipsis;
    line.Underlined.erase(
        std::remove_if(line.Underlined.begin(), line.Underlined.end(), [&](int u) { return u >= keep; }),
        line.Underlined.end());
}

// Half-open spans: x2 and y2 are excluded, and an empty or reversed span draws nothing, so callers
// may pass lengths that shrink to zero.
void HLine(QPainter& p, int x1, int x2, int y, const QColor& c) {
    if (x2 > x1) p.fillRect(x1, y, x2 - x1, 1, c);
}
void VLine(QPainter& p, int x, int y1, int y2, const QColor& c) {
    if (y2 > y1) p.fillRect(x, y1, 1, y2 - y1, c);
}

// One ring of an edge on the sides flagged; rect moves inside it.
void Ring(QPainter& p, TRect& r, uint32_t flags, const QColor& topLeft, const QColor& bottomRight) {
    // The top and left lines stop one pixel short of a flagged right or bottom side while the
    // bottom and right lines run the full length, so the shared corner pixels take the
    // bottom-right colour. For r 0,0,10,10 with BF_RECT the top covers x 0 to 8 at y 0 and the
    // right covers y 0 to 9 at x 9.
    if (flags & BF_TOP) HLine(p, r.Left, r.Right - ((flags & BF_RIGHT) ? 1 : 0), r.Top, topLeft);
    if (flags & BF_LEFT) VLine(p, r.Left, r.Top, r.Bottom - ((flags & BF_BOTTOM) ? 1 : 0), topLeft);
    if (flags & BF_BOTTOM) HLine(p, r.Left, r.Right, r.Bottom - 1, bottomRight);
    if (flags & BF_RIGHT) VLine(p, r.Right - 1, r.Top, r.Bottom, bottomRight);
    // The rectangle shrinks by one only on the sides drawn, so a second Ring nests inside the
    // first.
    if (flags & BF_LEFT) ++r.Left;
    if (flags & BF_TOP) ++r.Top;
    if (flags & BF_RIGHT) --r.Right;
    if (flags & BF_BOTTOM) --r.Bottom;
}

// The classic 7 x 7 check mark, row by row, bit 6 the leftmost pixel.
constexpr uint8_t CheckMarkRows[7] = {0x01, 0x03, 0x47, 0x6E, 0x7C, 0x38, 0x10};

// Bits are tested from 0x40 downwards, so bit 6 is column 0 and bit 0 column 6; every set bit
// becomes one pixel at x + col, y + row.
void DrawCheckMark(QPainter& p, int x, int y, const QColor& c) {
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 7; ++col)
            if (CheckMarkRows[row] & (0x40 >> col)) p.fillRect(x + col, y + row, 1, 1, c);
}

// A filled triangle pointing in a direction (0 up, 1 down, 2 left, 3 right) centred in r.
void DrawArrow(QPainter& p, const TRect& r, int direction, const QColor& c) {
    // The triangle is a third of the shorter side deep, at least 2 rows: a 15 x 15 rectangle gives
    // 5 rows whose lengths run 9, 7, 5, 3, 1.
    const int size = std::max(2, std::min(r.Width(), r.Height()) / 3);
    const int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
    for (int i = 0; i < size; ++i) {
        // Row i is 2 * (size - i) - 1 pixels long and centred on cx or cy; i = 0 is the base,
        // placed size / 2 from the centre on the side opposite the point, and later rows step
        // towards the point.
        const int len = 2 * (size - i) - 1;
        switch (direction) {
        case 0:
            HLine(p, cx - (len / 2), cx - (len / 2) + len, cy + size / 2 - i, c);
            break;
        case 1:
            HLine(p, cx - (len / 2), cx - (len / 2) + len, cy - size / 2 + i, c);
            break;
        case 2:
            VLine(p, cx + size / 2 - i, cy - (len / 2), cy - (len / 2) + len, c);
            break;
        // Any direction other than 0 to 2 points right.
        default:
            VLine(p, cx - size / 2 + i, cy - (len / 2), cy - (len / 2) + len, c);
            break;
        }
    }
}

} // namespace

// Everything is measured with the metrics of the canvas font as a QFont, and width, the
// rectangle's width, is what lines are broken and cut to.
int DrawText(TCanvas& canvas, const std::string& text, TRect& rect, uint32_t format, std::string* shown) {
    const QFont font = ToQFont(canvas.Font());
    const QFontMetrics metrics(font);
    const TextMeasure measure(metrics, format);
    const int width = rect.Width();
    const bool single = format & DT_SINGLELINE;

    // Paragraphs, then lines.
    std::vector<TextLine> lines;
    QString raw = ToQ(text);
    // CRLF first counts as one line break; in single-line mode the remaining CRs vanish and line
    // feeds become blanks, so the text measures and draws as one line.
    raw.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (single) {
        raw.remove(QLatin1Char('\r'));
        raw.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    const QStringList paragraphs = single ? QStringList{raw} : raw.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        TextLine resolved = ResolvePrefixes(paragraph, format);
        // Word breaking applies only to multi-line text; a single line can only be shortened by
        // the ellipsis flags.
        if ((format & DT_WORDBREAK) && !single) {
            for (TextLine& line : BreakWords(resolved, width, measure)) lines.push_back(line);
        } else
            lines.push_back(resolved);
    }
    if (lines.empty()) lines.push_back(TextLine{});
    // Each line is cut on its own to the rectangle's width, not only the last one.
    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))
        for (TextLine& line : lines) CutToFit(line, width, format, measure);

    // Line height is the font height plus its leading with DT_EXTERNALLEADING; total is that times
    // the line count, e.g. 3 lines of 16 give 48.
    const int lineHeight = metrics.height() + ((format & DT_EXTERNALLEADING) ? metrics.leading() : 0);
    const int total = lineHeight * static_cast<int>(lines.size());
    int widest = 0;
    // widest is measured on the lines as they will draw, after any cutting.
    for (const TextLine& line : lines) widest = std::max(widest, measure.Width(line.Text));

    // shown is filled before the DT_CALCRECT return, so a measuring call also reports the text as
    // it would draw.
    if (shown) {
        QString joined;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i) joined += QLatin1Char('\n');
            joined += lines[i].Text;
        }
        *shown = FromQ(joined);
    }

    // Only Right and Bottom change; Left and Top keep their values and nothing is painted.
    if (format & DT_CALCRECT) {
        rect.Right = rect.Left + widest;
        rect.Bottom = rect.Top + total;
        return total;
    }

    // Vertical alignment applies only to single-line text; multi-line text always starts at the
    // top.
    int y = rect.Top;
    if (single && (format & DT_VCENTER))
        y = rect.Top + (rect.Height() - lineHeight) / 2;
    else if (single && (format & DT_BOTTOM))
        y = rect.Bottom - lineHeight;

    const TRect bounds = rect;
    // Clipped to an empty or inverted rectangle (a cell of a zero-width column less its
    // margins) nothing shows; the painter would take such a clip as no clip at all.
    if (!(format & DT_NOCLIP) && (bounds.Right <= bounds.Left || bounds.Bottom <= bounds.Top)) return total;
    // The clip is intersected with any clip the painter already has, so the text stays inside
    // both.
    WithPainter(canvas, [&](QPainter& p) {
        if (!(format & DT_NOCLIP)) p.setClipRect(ToQRect(bounds), Qt::IntersectClip);
        const QColor textColor = ToQColor(canvas.Font().Color());
        int lineY = y;
        for (const TextLine& line : lines) {
            const int w = measure.Width(line.Text);
            // Horizontal alignment is per line; with DT_CENTER or DT_RIGHT a line wider than the
            // rectangle starts left of it and is clipped.
            int x = bounds.Left;
            if (format & DT_CENTER)
                x = bounds.Left + (bounds.Width() - w) / 2;
            else if (format & DT_RIGHT)
                x = bounds.Right - w;
            // A solid brush fills only behind each line's own text extent, not the whole
            // rectangle.
            if (canvas.BrushStyle() == TBrushStyle::bsSolid)
                p.fillRect(x, lineY, w, lineHeight, CanvasBrush(canvas));
            p.setPen(textColor);
            int at = x;
            // Runs are drawn at their measured advances and a tab moves at to the next stop
            // counted from the line's start x, as TextMeasure::Width counts it, so the underline
            // positions computed from that width fall under the right characters.
            for (const QString& piece : TextMeasure::Pieces(line.Text)) {
                if (piece == QStringLiteral("\t")) {
                    if (measure.ExpandTabs())
                        at = x + ((at - x) / measure.TabWidth() + 1) * measure.TabWidth();
                    continue;
                }
                p.drawText(at, lineY + metrics.ascent(), piece);
                at += metrics.horizontalAdvance(piece);
            }
            // Each mark underlines exactly its character's advance with a one-pixel bar one pixel
            // below the baseline.
            for (int u : line.Underlined) {
                const int ux = x + measure.Width(line.Text.left(u));
                const int uw = metrics.horizontalAdvance(line.Text.mid(u, 1));
                p.fillRect(ux, lineY + metrics.ascent() + 1, uw, 1, textColor);
            }
            lineY += lineHeight;
        }
    });
    // Example: rect top 10 and height 30 with a line height of 16 and DT_VCENTER give y = 10 + 7 =
    // 17 and a return of 17 + 16 - 10 = 23, the distance from rect's top to the line's bottom.
    if (single && (format & (DT_VCENTER | DT_BOTTOM))) return y + lineHeight - rect.Top;
    return total;
}

bool DrawEdge(TCanvas& canvas, TRect& rect, uint32_t edge, uint32_t flags) {
    // outer and inner are the two-bit fields of edge; each may name a raised or sunken ring or be
    // empty, and when both bits of a field are set the raised look wins.
    const uint32_t outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
    // BF_MIDDLE alone, with no ring, still paints the fill.
    if (!outer && !inner && !(flags & BF_MIDDLE)) return false;
    // Works on a copy: the caller's rectangle changes only with BF_ADJUST, after both rings are
    // drawn.
    TRect r = rect;
    WithPainter(canvas, [&](QPainter& p) {
        const QColor light = ToQColor(cl3DLight), highlight = ToQColor(clBtnHighlight),
                     shadow = ToQColor(clBtnShadow), dark = ToQColor(cl3DDkShadow),
                     face = ToQColor(clBtnFace);
        // The outer ring goes first, so the inner ring lands one pixel inside it on each flagged
        // side; BF_MONO takes precedence over BF_FLAT.
        if (outer) {
            if (flags & BF_MONO)
                Ring(p, r, flags, ToQColor(clWindowFrame), ToQColor(clWindowFrame));
            else if (flags & BF_FLAT)
                Ring(p, r, flags, shadow, shadow);
            else if (outer & BDR_RAISEDOUTER)
                Ring(p, r, flags, light, dark);
            else
                Ring(p, r, flags, shadow, highlight);
        }
        if (inner) {
            if (flags & BF_MONO)
                Ring(p, r, flags, ToQColor(clWindow), ToQColor(clWindow));
            else if (flags & BF_FLAT)
                Ring(p, r, flags, face, face);
            else if (inner & BDR_RAISEDINNER)
                Ring(p, r, flags, highlight, shadow);
            else
                Ring(p, r, flags, dark, light);
        }
        // Fills whatever the rings left inside, and nothing when they used up the rectangle.
        if ((flags & BF_MIDDLE) && r.Width() > 0 && r.Height() > 0)
            p.fillRect(ToQRect(r), (flags & BF_MONO) ? ToQColor(clWindow) : face);
    });
    if (flags & BF_ADJUST) rect = r;
    return true;
}

bool DrawFrameControl(TCanvas& canvas, TRect& rect, uint32_t type, uint32_t state) {
    const bool inactive = state & DFCS_INACTIVE, pushed = state & DFCS_PUSHED, checked = state & DFCS_CHECKED;
    // kind is the low byte of state and picks the look within type; the higher bits carry
    // inactive, pushed, checked, flat and adjust.
    const uint32_t kind = state & 0xFF;
    const TRect r = rect;
    switch (type) {
    case DFC_BUTTON: {
        // The push bit is tested first, then radio; since DFCS_BUTTONCHECK is 0, every other kind,
        // 3-state or not, draws a check box.
        if (kind & DFCS_BUTTONPUSH) {
            TRect face = r;
            // A pushed flat button gets a one-pixel shadow frame drawn with the canvas brush;
            // otherwise a two-ring edge, sunken when pushed or checked, takes two pixels from each
            // side of face.
            if (pushed && (state & DFCS_FLAT)) {
                canvas.SetBrushColor(clBtnShadow);
                canvas.FrameRect(face);
                face = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
            } else
                DrawEdge(canvas, face, pushed || checked ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
            WithPainter(canvas, [&](QPainter& p) { p.fillRect(ToQRect(face), ToQColor(clBtnFace)); });
            // DFCS_ADJUSTRECT hands back the face inside the border, e.g. a 75 x 23 raised button
            // yields 71 x 19.
            if (state & DFCS_ADJUSTRECT) rect = face;
            return true;
        }
        const int size = 13;
        // The 13-pixel glyph is centred; a rectangle smaller than 13 gives a negative offset and
        // the glyph overhangs it.
        const int x = r.Left + (r.Width() - size) / 2, y = r.Top + (r.Height() - size) / 2;
        if (kind & DFCS_BUTTONRADIO) {
            WithPainter(canvas, [&](QPainter& p) {
                // Two rings of arcs, the upper left half dark, the lower right light.
                const QRect outerBox(x, y, size - 1, size - 1), innerBox(x + 1, y + 1, size - 3, size - 3);
                p.setBrush(ToQColor(inactive || pushed ? clBtnFace : clWindow));
                p.setPen(Qt::NoPen);
                p.drawEllipse(innerBox);
                p.setBrush(Qt::NoBrush);
                p.setPen(ToQColor(clBtnShadow));
                // Angles are in sixteenths of a degree: 45 to 225 degrees is the upper-left half,
                // 225 to 405 the lower-right half.
                p.drawArc(outerBox, 45 * 16, 180 * 16);
                p.setPen(ToQColor(clBtnHighlight));
                p.drawArc(outerBox, 225 * 16, 180 * 16);
                p.setPen(ToQColor(cl3DDkShadow));
                p.drawArc(innerBox, 45 * 16, 180 * 16);
                p.setPen(ToQColor(cl3DLight));
                p.drawArc(innerBox, 225 * 16, 180 * 16);
                if (checked) {
                    const QColor dot = ToQColor(inactive ? clGrayText : clWindowText);
                    // Two crossing bars make a 4 x 4 dot with its corners cut, 4 to 7 pixels from
                    // the glyph's corner.
                    p.fillRect(x + 5, y + 4, 2, 4, dot);
                    p.fillRect(x + 4, y + 5, 4, 2, dot);
                }
            });
            return true;
        }
        // Check box (also 3-state).
        TRect box{x, y, x + size, y + size};
        // The sunken edge takes two pixels from each side, leaving 9 x 9 inside, in which the 7 x
        // 7 mark at an offset of 1 is centred.
        DrawEdge(canvas, box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        // grayed is the third state of a 3-state box: checked and 3-state together.
        const bool grayed = (kind & DFCS_BUTTON3STATE) && checked;
        WithPainter(canvas, [&](QPainter& p) {
            p.fillRect(ToQRect(box), ToQColor(inactive || pushed || grayed ? clBtnFace : clWindow));
            if (checked) {
                const QColor mark = ToQColor(grayed ? clBtnShadow : inactive ? clGrayText : clWindowText);
                DrawCheckMark(p, box.Left + 1, box.Top + 1, mark);
            }
        });
        return true;
    }
    case DFC_MENU:
        WithPainter(canvas, [&](QPainter& p) {
            const QColor c = ToQColor(inactive ? clGrayText : clMenuText);
            // kind is compared exactly here, unlike the button bits: only DFCS_MENUCHECK and
            // DFCS_MENUBULLET are special, and every other kind draws a right-pointing arrow.
            if (kind == DFCS_MENUCHECK)
                DrawCheckMark(p, r.Left + (r.Width() - 7) / 2, r.Top + (r.Height() - 7) / 2, c);
            else if (kind == DFCS_MENUBULLET) {
                const int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
                p.fillRect(cx - 2, cy - 1, 4, 2, c);
                p.fillRect(cx - 1, cy - 2, 2, 4, c);
            } else
                DrawArrow(p, r, 3, c);
        });
        return true;
    case DFC_CAPTION:
    case DFC_SCROLL: {
        TRect face = r;
        // DFCS_FLAT skips the edge, so the face fills the whole rectangle.
        if (!(state & DFCS_FLAT))
            DrawEdge(canvas, face, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
        WithPainter(canvas, [&](QPainter& p) {
            p.fillRect(ToQRect(face), ToQColor(clBtnFace));
            const QColor c = ToQColor(inactive ? clGrayText : clBtnText);
            TRect glyph = face;
            // A pushed glyph is shifted one pixel right and down.
            if (pushed) {
                ++glyph.Left;
                ++glyph.Top;
                ++glyph.Right;
                ++glyph.Bottom;
            }
            // The glyph box is half the face each way, at least 4 x 4, and centred: a 16 x 14 face
            // gives an 8 x 7 box at offsets 4 and 3.
            const int gw = std::max(4, glyph.Width() / 2), gh = std::max(4, glyph.Height() / 2);
            const int gx = glyph.Left + (glyph.Width() - gw) / 2, gy = glyph.Top + (glyph.Height() - gh) / 2;
            if (type == DFC_SCROLL) {
                // The size grip ignores face and glyph and draws three highlight-and-shadow pairs
                // of diagonals, 4 pixels apart, into the bottom-right corner of the full
                // rectangle.
                if (kind == DFCS_SCROLLSIZEGRIP) {
                    for (int i = 0; i < 3; ++i) {
                        p.setPen(ToQColor(clBtnHighlight));
                        p.drawLine(r.Right - 12 + 4 * i, r.Bottom - 1, r.Right - 1, r.Bottom - 12 + 4 * i);
                        p.setPen(ToQColor(clBtnShadow));
                        p.drawLine(r.Right - 11 + 4 * i, r.Bottom - 1, r.Right - 1, r.Bottom - 11 + 4 * i);
                    }
                } else
                    DrawArrow(p, glyph, kind == DFCS_SCROLLCOMBOBOX ? 1 : static_cast<int>(kind), c);
                return;
            }
            switch (kind) {
            case DFCS_CAPTIONCLOSE:
                // Two diagonals of 2-pixel-wide steps across the square of the smaller glyph side
                // form the cross.
                for (int i = 0; i < std::min(gw, gh); ++i) {
                    p.fillRect(gx + i, gy + i, 2, 1, c);
                    p.fillRect(gx + std::min(gw, gh) - 1 - i, gy + i, 2, 1, c);
                }
                break;
            case DFCS_CAPTIONMIN:
                // A 2-pixel bar along the bottom of the glyph box.
                p.fillRect(gx, gy + gh - 2, gw - 2, 2, c);
                break;
            case DFCS_CAPTIONMAX:
                // A 2-pixel title bar over a one-pixel outline of the whole glyph box.
                p.fillRect(gx, gy, gw, 2, c);
                p.setPen(c);
                p.setBrush(Qt::NoBrush);
                p.drawRect(gx, gy, gw - 1, gh - 1);
                break;
            case DFCS_CAPTIONRESTORE:
                p.setPen(c);
                p.setBrush(Qt::NoBrush);
                // The back window is outlined offset to the right, then the front window's area is
                // filled with the face colour to hide the overlap before its own outline is drawn.
                p.drawRect(gx + 2, gy, gw - 3, gh - 3);
                p.fillRect(gx, gy + 2, gw - 2, gh - 2, ToQColor(clBtnFace));
                p.drawRect(gx, gy + 2, gw - 3, gh - 3);
                break;
            // Help and any other caption kind draw a question mark; DFC_CAPTION still returns
            // true.
            default:
                p.setPen(c);
                p.drawText(ToQRect(glyph), Qt::AlignCenter, QStringLiteral("?"));
                break;
            }
        });
        return true;
    }
    default:
        return false;
    }
}

void DrawSortGlyph(TCanvas& canvas, const TRect& box, bool up) {
    // w is the box width less one with the low bit set, so it is odd: width 10 gives 9, width 9
    // gives 8 | 1 = 9, width 1 gives 1, and width 0 gives -1, which draws nothing.
    const int w = (box.Width() - 1) | 1;
    if (w <= 0 || box.Height() <= 0) return;
    // The triangle has (w + 1) / 2 rows, e.g. 5 for w 9, or fewer in a shorter box; middle is the
    // centre column of the odd width placed centred in the box.
    const int rows = std::min((w + 1) / 2, box.Height());
    const int middle = box.Left + (box.Width() - w) / 2 + w / 2;
    const int top = box.Top + (box.Height() - rows) / 2;
    const TColor ink = ColorToRGB(cl3DDkShadow);
    for (int i = 0; i < rows; ++i) {
        // Row i from the apex is 2i + 1 pixels wide.
        const int y = up ? top + i : top + rows - 1 - i;
        for (int x = middle - i; x <= middle + i; ++x) canvas.SetPixel(x, y, ink);
    }
}

} // namespace mv
