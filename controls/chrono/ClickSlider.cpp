/*
 * Stops single mouse presses only; releases, moves and double-click events pass.
 */
#include "ClickSlider.h"

#include <QEvent>

bool ClickSlider::eventFilter(QObject *, QEvent *event)
{
    return event->type() == QEvent::MouseButtonPress;
}
