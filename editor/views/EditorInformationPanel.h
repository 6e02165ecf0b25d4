#pragma once

// The product's information panel as the editor opens it from the information button: the
// framework's panel with the editor's product name and version, shown over the editor window.

#include <widgets/InformationsPanel.h>

namespace brenvik
{
namespace fluxanoAAX
{
// Builds the panel and shows it; returns at once. The panel owns itself and goes when it is
// dismissed or the editor window goes; the pointer is for watching it, never for deleting it.
// Message thread only.
InformationsPanel* showInformationPanel();
} // namespace fluxanoAAX
} // namespace brenvik
