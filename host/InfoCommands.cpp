// The commands that only show what the plug-in declares: its registration and its parameters.

#include "Commands.h"
#include "Failure.h"
#include "PluginHost.h"

#include <cstdio>

namespace fluxanohost
{
// Loads the plug-in and prints each registered effect's names, categories, properties and creation
// procedures, then the manufacturer, packages and package version. A failed load throws with the
// loader's own message.
int describe()
{
    PluginHost host(kDefaultSampleRate);
    std::string error;
    if (!host.load(error))
        throw Failure{kExitRender, error};
    const auto& r = host.registration();
    for (const auto& effect : r.effects)
    {
        std::printf("effect %s\n", effect.id.c_str());
        std::printf("  names:");
        for (const auto& n : effect.descriptor->names)
            std::printf(" \"%s\"", n.c_str());
        std::printf("\n  categories:");
        for (auto c : effect.descriptor->categories)
            std::printf(" %u", c);
        std::printf("\n");
        if (effect.descriptor->properties)
            for (const auto& p : effect.descriptor->properties->properties)
            {
                const uint32_t v = p.second;
                // The property value is split into its four bytes, highest first, plus a
                // terminator, so it can be printed as four characters.
                const char fourCC[5] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                                        static_cast<char>(v >> 8), static_cast<char>(v), 0};
                // The value prints as characters only when its top byte is non-zero and the text
                // holds letters alone; otherwise it prints as a number. So 0x41424344 shows as
                // 'ABCD' and 3 shows as 3.
                const bool printable =
                    v > 0xffffff &&
                    juce::String(fourCC).containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
                if (printable)
                    std::printf("  property %d = '%s'\n", p.first, fourCC);
                else
                    std::printf("  property %d = %u\n", p.first, v);
            }
        for (const auto& proc : effect.descriptor->procs)
            std::printf("  creation procedure of kind %d (%s)\n", proc.second,
                        proc.second == AAX_ProcPtrID_Create_EffectParameters ? "effect parameters"
                        : proc.second == AAX_ProcPtrID_Create_EffectGUI      ? "GUI"
                        : proc.second == AAX_ProcPtrID_Create_HostProcessor  ? "host processor"
                                                                             : "other");
    }
    std::printf("manufacturer: %s\n", r.manufacturerName.c_str());
    std::printf("packages:");
    for (const auto& p : r.packageNames)
        std::printf(" \"%s\"", p.c_str());
    // The version is printed whole and in three parts: everything from bit 16 up (unmasked), then
    // bits 8 to 15, then bits 0 to 7, so 0x00010203 prints as 1.2.3.
    std::printf("\npackage version: 0x%08x (%u.%u.%u)\n", r.packageVersion, r.packageVersion >> 16,
                (r.packageVersion >> 8) & 0xff, r.packageVersion & 0xff);
    return 0;
}

// Loads the plug-in and prints one row per parameter: id, name, current value text, normalised
// value to four decimals, and the texts of the range's two ends.
int params()
{
    PluginHost host(kDefaultSampleRate);
    std::string error;
    if (!host.load(error))
        throw Failure{kExitRender, error};
    // The header widths match the row format below so the columns line up; a longer entry widens
    // its column and shifts the rest of that row.
    std::printf("%-14s %-20s %-10s %-8s %s\n", "id", "name", "value", "norm.", "range");
    for (const auto& p : host.parameters())
        std::printf("%-14s %-20s %-10s %-8.4f %s to %s\n", p.id.c_str(), p.name.c_str(), p.text.c_str(),
                    p.normalised, p.minText.c_str(), p.maxText.c_str());
    return 0;
}

} // namespace fluxanohost
