#pragma once
// Buttons: push buttons (with a modal result and the default and cancel roles), bitmap
// buttons and speed buttons.
#include "platform/ui/Control.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv {

class TButton : public TButtonControl {
public:
    explicit TButton(TComponent* owner);
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int value) { FModalResult = value; }
    void SetDefault(bool value) override;
    // A click sets the parent form's modal result (when this button has one), then
    // fires OnClick.
    void Click() override;

protected:
    void SetText(const std::string& value) override;

private:
    int FModalResult = 0;
};

enum class TButtonStyle { bsAutoDetect, bsWin31, bsNew };
enum class TBitBtnKind {
    bkCustom,
    bkOK,
    bkCancel,
    bkHelp,
    bkYes,
    bkNo,
    bkClose,
    bkAbort,
    bkRetry,
    bkIgnore,
    bkAll
};

// A button that may carry a glyph beside its caption.
class TBitBtn : public TButton {
public:
    explicit TBitBtn(TComponent* owner);
    TBitBtnKind Kind() const { return FKind; }
    void SetKind(TBitBtnKind value) { FKind = value; }
    TButtonStyle Style() const { return FStyle; }
    void SetStyle(TButtonStyle value) { FStyle = value; }
    int Margin() const { return FMargin; }
    void SetMargin(int value) { FMargin = value; }
    int Spacing() const { return FSpacing; }
    void SetSpacing(int value) { FSpacing = value; }
    TBitmap& Glyph() { return FGlyph; }
    void GlyphChanged();

private:
    TBitBtnKind FKind = TBitBtnKind::bkCustom;
    TButtonStyle FStyle = TButtonStyle::bsAutoDetect;
    int FMargin = -1;
    int FSpacing = 4;
    TBitmap FGlyph;
};

// A flat tool button; buttons of one GroupIndex above 0 stay down one at a time.
class TSpeedButton : public TControl {
public:
    explicit TSpeedButton(TComponent* owner);
    bool Down() const { return FDown; }
    void SetDown(bool value);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int value);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool value) { FAllowAllUp = value; }
    bool Flat() const { return FFlat; }
    void SetFlat(bool value);
    // A picture on the button, with the caption below it, beside it, or not shown.
    enum class TImageLayout { ilTextBelow, ilTextBeside, ilImageOnly };
    void SetImage(const TBitmap& image, TImageLayout layout, int size = 0);
    bool HasImage() const { return FHasImage; }
    // A face of its own colour (for displays of few colours): the colour alone, or
    // dithered with white; the caption in black or white, whichever reads on it.
    void SetFaceColor(TColor color, bool dithered);
    bool HasFaceColor() const { return FHasFaceColor; }
    TColor FaceColor() const { return FFaceColor; }
    bool FaceDithered() const { return FFaceDithered; }
    void Click() override;

protected:
    void SetText(const std::string& value) override;

private:
    bool FHasFaceColor = false;
    TColor FFaceColor = clBtnFace;
    bool FFaceDithered = false;
    bool FDown = false;
    int FGroupIndex = 0;
    bool FAllowAllUp = false;
    bool FFlat = false;
    bool FHasImage = false;
};

// Puts one of the program's bitmap resources on a speed button ("VW_UP", "TB_OPEN"...),
// drawn `size` pixels square (0: as stored); false, and the button unchanged, when
// there is no such picture.
bool SetSpeedButtonImage(TSpeedButton& button, const std::string& resource,
                         TSpeedButton::TImageLayout layout = TSpeedButton::TImageLayout::ilImageOnly, int size = 0);

} // namespace mv
