#pragma once
// The selection of the program's lists and tables: a light blue under dark blue text, as the
// save form shows it, in place of the theme's saturated primary colour, under which a row's own
// colours (its state, its marks) could no longer be told. GUI thread only.
class QAbstractItemView;

namespace kestrova::ui {

inline constexpr char SELECTION_BACKGROUND[] = "#D3E3FD";
inline constexpr char SELECTION_TEXT[] = "#0B3D91";

// Gives `view` those selection colours, over the application's style sheet and beside the
// view's own.
void useQuietSelection(QAbstractItemView* view);

}  // namespace kestrova::ui
