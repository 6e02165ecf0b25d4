#pragma once

#include "layout/MarkupTokens.h"

#include <JuceHeader.h>

#include <map>
#include <string>
#include <vector>

namespace brenvik
{
namespace Layout
{
/** Replaces every value word that names a constant by the constant's own tokens (recursively, each
    marked with the chain of constant names it came through) and every expression by its value. A
    constant that names itself, directly or through others, is reported and dropped. Never throws. */
std::vector<Token> expandConstants(const std::vector<Token>& tokens,
                                   const std::map<std::string, std::string>& constants);

/** Looks the symbols of an expression up among the constants; a constant's text is itself an
    expression evaluated in the same scope. */
class ConstantsScope : public juce::Expression::Scope
{
public:
    explicit ConstantsScope(const std::map<std::string, std::string>& constants) : m_constants(constants) {}

    /** Throws std::invalid_argument with the symbol as message when it names no constant, or one whose
        text does not parse. */
    juce::Expression getSymbolValue(const juce::String& symbol) const override;

private:
    const std::map<std::string, std::string>& m_constants;
};

/** The text of a number as a default standard stream writes it in the classic locale ("150", "2.5",
    "1e+06"), whatever the global locale is. */
std::string formatNumber(double value);

} // namespace Layout
} // namespace brenvik
