/*
 * Builds a tree of child sections under this one from layout markup. tokenizeMarkup splits the
 * text, and checkMarkupTokens gives each word a role. The loop then walks those role tokens. A
 * section name becomes a new child of the current section, and an attribute name goes, with its
 * value tokens after constant expansion, to its registry handler for the most recently created
 * section. Braces move the current section down into that section and back up. At the end this
 * section keeps its position and takes its minimum size.
 */
#include "layout/Attributes.h"
#include "layout/MarkupConstants.h"
#include "layout/MarkupTokens.h"
#include "layout/Section.h"

namespace brenvik
{
namespace Layout
{
namespace
{
bool isValueToken(const Token& token)
{
    // Every kind is a single bit, so the AND tests membership in this union. A comma (4) is not in
    // it, so it ends a value.
    constexpr int valueKinds = Token::word | Token::equals | Token::openBracket | Token::closeBracket |
                               Token::expressionWord | Token::openAngle | Token::closeAngle;
    return (token.kind & valueKinds) != 0;
}
} // namespace

void Section::setMarkup(const std::string& markup, const std::map<std::string, std::string>& constants)
{
    std::vector<Token> raw;
    tokenizeMarkup(raw, markup);
    if (raw.empty())
        return;
    std::vector<Token> tokens;
    // The checker reports problems but never stops, so this loop still runs on faulty markup with
    // whatever roles were assigned.
    checkMarkupTokens(tokens, raw, 0);

    auto& registry = getAttributeRegistry();
    if (registry.empty())
        fillAttributeRegistry(registry);

    // current receives newly named sections; last is the most recently created one, which takes
    // attributes and becomes current at "{".
    Section* current = this;
    Section* last = nullptr;
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        const Token& token = tokens[i];
        switch (token.kind)
        {
        case Token::sectionName:
        {
            auto* section = new Section(juce::String(token.text));
            current->addChild(section);
            last = section;
            break;
        }
        case Token::attributeName:
        {
            if (last == nullptr)
                break; // no section to apply it to
            const auto handler = registry.find(token.text);
            if (handler == registry.end())
            {
                reportMarkupProblem("unknown attribute '" + token.text + "'", token.line, false);
                break;
            }
            std::vector<Token> values;
            // This consumes the "=" and then every following value token. For "=", "[", "10",
            // "20", "]" the handler gets all five tokens except the "=", brackets included.
            if (i + 1 < tokens.size() && tokens[i + 1].kind == Token::equals)
            {
                ++i;
                while (i + 1 < tokens.size() && isValueToken(tokens[i + 1]))
                {
                    ++i;
                    if (tokens[i].kind != Token::openAngle && tokens[i].kind != Token::closeAngle)
                        values.push_back(tokens[i]);
                }
            }
            handler->second->apply(*last, token, expandConstants(values, constants));
            break;
        }
        case Token::openBrace:
            // A "{" before any section name changes nothing.
            if (last != nullptr)
                current = last;
            break;
        case Token::closeBrace:
            // A stray "}" must not lead outside the section that the markup is loaded into.
            if (current != this && current->parent != nullptr)
                current = current->parent;
            break;
        default: // commas, and words the checker left as plain words
            break;
        }
    }

    // With children this is the arranger's minimum plus margin and padding; see getMinimumSize.
    const auto size = getMinimumSize();
    setBounds({bounds.getX(), bounds.getY(), size.first, size.second});
}

} // namespace Layout
} // namespace brenvik
