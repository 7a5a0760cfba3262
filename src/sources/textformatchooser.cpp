/*
 * Hands out the installed format chooser, or a fallback that returns the proposed index unchanged.
 */
#include "sources/textformatchooser.h"

#include <QAtomicPointer>

namespace velmar {

namespace {

class THeadlessTextFormatChooser : public ITextFormatChooser {
public:
    int ChooseTextFormat(const QStringList&, int proposed, int) override { return proposed; }
};

THeadlessTextFormatChooser headless;
QAtomicPointer<ITextFormatChooser> installed;

}  // namespace

ITextFormatChooser& TextFormatChooser()
{
    // Acquire pairs with the release store, so another thread sees the installed chooser fully
    // built.
    ITextFormatChooser* c = installed.loadAcquire();
    return c ? *c : headless;
}

void SetTextFormatChooser(ITextFormatChooser* chooser)
{
    installed.storeRelease(chooser);
}

}  // namespace velmar
