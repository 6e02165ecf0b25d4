#include "EditorInformationPanel.h"

#include <styles/Palette.h>

namespace brenvik
{
namespace fluxanoAAX
{
InformationsPanel* showInformationPanel()
{
    // The panel sizes itself (300 x 300), takes no modal callback, is dismissed by a click outside
    // it or a double click, and has no owner: it centres itself over the active editor window.
    // The web page and the manual's addresses come from the shared look-and-feel at click time.
    auto* panel = new InformationsPanel(productName, productVersion);
    panel->show();
    return panel;
}
} // namespace fluxanoAAX
} // namespace brenvik
