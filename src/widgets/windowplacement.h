#pragma once

class QWidget;

namespace velmar {

// Puts the window in the middle of the available area of its screen (the primary one
// before it is shown), wholly on the screen.
void CentreOnScreen(QWidget* window);

}  // namespace velmar
