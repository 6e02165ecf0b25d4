/*
 * Turns an attribute's value tokens from layout markup into settings on a Section or on its
 * BasicArranger. Handlers are found by attribute name in a registry, and variants such as "size",
 * "minSize" and "maxSize" share one handler class that tells them apart by prefix. Numbers are
 * read in the classic locale and printed back to flag values that change on parsing. A value list
 * is one word or a bracketed run of tokens. Size limits write paired working, specified and
 * relative min/max fields, and most problems are reported without stopping the apply.
 */
#include "layout/Attributes.h"

#include "layout/BasicArranger.h"

#include <algorithm>
#include <locale>
#include <sstream>

namespace brenvik
{
namespace Layout
{
namespace
{
std::string countError(const std::string& name)
{
    return "invalid element count for '" + name + "'";
}

/** Reads a number as the classic locale writes it: a grouping or comma-decimal global locale would
    otherwise turn good values into warnings. */
template <typename T> T parseNumber(const Token& token, const char* typeTag)
{
    // When the token came from a named constant, messages say so.
    const std::string origin = token.constantName.empty() ? "" : " (constant '" + token.constantName + "')";
    std::istringstream in(token.text);
    in.imbue(std::locale::classic());
    T value = 0;
    in >> value;
    if (in.fail())
    {
        reportMarkupProblem("value '" + token.text + "'" + origin + " could not be parsed as " + typeTag,
                            token.line, true);
        return 0;
    }
    // The value is printed back in the same locale and compared with the text, which only warns.
    // For an int, "3.7" reads as 3 and prints "3", so it warns and returns 3; "1.50" warns as a
    // float because it prints "1.5".
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    if (out.str() != token.text)
        reportMarkupProblem("value '" + token.text + "'" + origin + " may be parsed incorrectly to (" +
                                typeTag + ")" + out.str(),
                            token.line, false);
    return value;
}

template <typename T, typename Parse>
std::vector<T> parseList(const std::vector<Token>& values, int line, Parse parse)
{
    // A single token is a scalar and is parsed even after the non-word report.
    if (values.size() == 1)
    {
        if (values.front().kind != Token::word)
            reportMarkupProblem("expected scalar", line, true);
        return {parse(values.front())};
    }
    if (values.empty())
    {
        reportMarkupProblem("no value tokens for vector", line, true);
        return {};
    }
    // Only the tokens between the brackets are parsed, so "[ ]" gives an empty list.
    if (values.front().kind != Token::openBracket || values.back().kind != Token::closeBracket)
    {
        reportMarkupProblem("expected square brackets", line, true);
        return {};
    }
    std::vector<T> list;
    for (size_t i = 1; i + 1 < values.size(); ++i)
        list.push_back(parse(values[i]));
    return list;
}

/** The three pairs of one axis of a section's limits. */
struct Axis
{
    // The fields are references into the section's limits, so an Axis must not outlive its
    // section.
    MinMax<int>& working;
    MinMax<int>& specified;
    MinMax<float>& relative;
};

Axis widthOf(Section& s)
{
    return {s.limits.width, s.limits.specifiedWidth, s.limits.relativeWidth};
}
Axis heightOf(Section& s)
{
    return {s.limits.height, s.limits.specifiedHeight, s.limits.relativeHeight};
}

// The minimum is floored at 0 and pulls the maxima up to stay ordered: with a max of 3, setMin(-5)
// leaves min 0, max 3, and setMin(10) gives min = max = 10. It also resets the relative minimum to
// -1.
void setMin(Axis axis, int value)
{
    const int v = std::max(value, 0);
    axis.working.min = axis.specified.min = v;
    axis.working.max = std::max(axis.working.max, v);
    axis.specified.max = std::max(axis.specified.max, v);
    axis.relative.min = -1.0f;
}

// The maximum is capped at kUnlimited and pulls the minima down to stay ordered. It also resets
// the relative maximum to -1.
void setMax(Axis axis, int value)
{
    const int v = std::min(value, kUnlimited);
    axis.working.max = axis.specified.max = v;
    axis.working.min = std::min(axis.working.min, v);
    axis.specified.min = std::min(axis.specified.min, v);
    axis.relative.max = -1.0f;
}

// Only the top is capped; negative fractions pass through.
float cappedRelative(float value)
{
    return std::min(value, 1.0f);
}

void setFitFlags(Section& section, bool fit)
{
    section.fitWidthToChildren = fit;
    section.fitHeightToChildren = fit;
}

/** Splits "minWidth" into its kind ("min", "max" or "") and its dimension ("Width"). */
std::pair<std::string, std::string> splitLimitName(const std::string& name)
{
    // rfind at 0 is a starts-with test, and both prefixes are three letters long.
    // "maxRelativeHeight" gives {"max", "RelativeHeight"} and "size" gives {"", "size"}.
    for (const char* prefix : {"min", "max"})
        if (name.rfind(prefix, 0) == 0)
            return {prefix, name.substr(3)};
    return {"", name};
}

// On any other arranger this warns and returns null, and the callers then leave the section
// unchanged.
BasicArranger* basicArrangerOf(Section& section, const Token& name)
{
    if (auto* basic = dynamic_cast<BasicArranger*>(section.arranger.get()))
        return basic;
    reportMarkupProblem("setting '" + name.text +
                            "' is only supported if the Section has an arranger of type BasicArranger",
                        name.line, false);
    return nullptr;
}
} // namespace

// The tags "i" and "f" appear only in problem messages.
int parseInt(const Token& token)
{
    return parseNumber<int>(token, "i");
}
float parseFloat(const Token& token)
{
    return parseNumber<float>(token, "f");
}

std::vector<int> parseIntList(const std::vector<Token>& values, int line)
{
    return parseList<int>(values, line, parseInt);
}

std::vector<float> parseFloatList(const std::vector<Token>& values, int line)
{
    return parseList<float>(values, line, parseFloat);
}

// Four values are used in order. [8 4] gives {4, 8, 4, 8}: the first and third slots take the
// vertical value. Any other count is reported and yields default Insets.
Insets parseBorderValues(const std::vector<Token>& values, int line, const std::string& name)
{
    const auto v = parseIntList(values, line);
    switch (v.size())
    {
    case 4:
        return {v[0], v[1], v[2], v[3]};
    case 2: // [horizontal vertical]
        return {v[1], v[0], v[1], v[0]};
    case 1:
        return {v[0], v[0], v[0], v[0]};
    default:
        reportMarkupProblem(countError(name), line, true);
        return {};
    }
}

void MarginAttribute::apply(Section& section, const Token& name, const std::vector<Token>& values)
{
    section.margin = parseBorderValues(values, name.line, name.text);
}

void PaddingAttribute::apply(Section& section, const Token& name, const std::vector<Token>& values)
{
    section.padding = parseBorderValues(values, name.line, name.text);
}

// One value sizes both axes, and two give width then height. A bad count is reported but still
// applied as 0 by 0. "size" sets min and max, "minSize" only min and "maxSize" only max, and
// fitting to children is switched off.
void SizeAttribute::apply(Section& section, const Token& name, const std::vector<Token>& values)
{
    const auto v = parseIntList(values, name.line);
    int w = 0, h = 0;
    if (v.size() == 1 || v.size() == 2)
    {
        w = v.front();
        h = v.back();
    }
    else
        reportMarkupProblem(countError(name.text), name.line, true);

    const std::string kind = splitLimitName(name.text).first;
    if (kind != "max")
    {
        setMin(widthOf(section), w);
        setMin(heightOf(section), h);
    }
    if (kind != "min")
    {
        setMax(widthOf(section), w);
        setMax(heightOf(section), h);
    }
    setFitFlags(section, false);
}

// Works like SizeAttribute but writes only the relative fractions, capped at 1, leaving the
// absolute limits alone.
void RelativeSizeAttribute::apply(Section& section, const Token& name, const std::vector<Token>& values)
{
    const auto v = parseFloatList(values, name.line);
    float w = 0.0f, h = 0.0f;
    if (v.size() == 1 || v.size() == 2)
    {
        w = cappedRelative(v.front());
        h = cappedRelative(v.back());
    }
    else
        reportMarkupProblem(countError(name.text), name.line, true);

    const std::string kind = splitLimitName(name.text).first;
    auto& l = section.limits;
    if (kind != "max")
    {
        l.relativeWidth.min = w;
        l.relativeHeight.min = h;
    }
    if (kind != "min")
    {
        l.relativeWidth.max = w;
        l.relativeHeight.max = h;
    }
    setFitFlags(section, false);
}

// Extra values are reported and the first is still used; no values leave the section unchanged.
void DimensionAttribute::apply(Section& section, const Token& name, const std::vector<Token>& values)
{
    const auto v = parseIntList(values, name.line);
    if (v.size() != 1)
        reportMarkupProblem(countError(name.text), name.line, true);
    if (v.empty())
        return;

    const auto [kind, dimension] = splitLimitName(name.text);
    // Both spellings are needed because the plain "width" has no prefix to strip.
    const bool isWidth = dimension == "Width" || dimension == "width";
    const Axis axis = isWidth ? widthOf(section) : heightOf(section);
    if (kind != "max")
        setMin(axis, v.front());
    if (kind != "min")
        setMax(axis, v.front());
    // Only the width attributes let a section's size follow its children.
    setFitFlags(section, isWidth);
}

void RelativeDimensionAttribute::apply(Section& section, const Token& name, const std::vector<Token>& values)
{
    const auto v = parseFloatList(values, name.line);
    if (v.size() != 1)
        reportMarkupProblem(countError(name.text), name.line, true);
    if (v.empty())
        return;

    const float value = cappedRelative(v.front());
    const std::string& n = name.text;
    // Every relative width name ends in "Width", so a suffix test picks the axis.
    const bool isWidth = n.size() >= 5 && n.compare(n.size() - 5, 5, "Width") == 0;
    auto& relative = isWidth ? section.limits.relativeWidth : section.limits.relativeHeight;
    const std::string kind = splitLimitName(n).first;
    if (kind != "max")
        relative.min = value;
    if (kind != "min")
        relative.max = value;
    setFitFlags(section, isWidth);
}

void JustificationAttribute::apply(Section& section, const Token& name, const std::vector<Token>& values)
{
    if (values.size() != 1)
        reportMarkupProblem("invalid element count for juce::Justification", name.line, true);
    if (values.empty())
        return;

    // The combined names are the ORs of the basic flags, e.g. "centred" is 4 | 32 = 36.
    static const std::map<std::string, int> flagsByName = {
        {"left", 1},        {"right", 2},          {"horizontallyCentred", 4},
        {"top", 8},         {"bottom", 16},        {"verticallyCentred", 32},
        {"centred", 36},    {"centredLeft", 33},   {"centredRight", 34},
        {"centredTop", 12}, {"centredBottom", 20}, {"topLeft", 9},
        {"topRight", 10},   {"bottomLeft", 17},    {"bottomRight", 18}};
    const std::string& value = values.front().text;
    const auto found = flagsByName.find(value);
    // An unknown name clears the justification to 0 rather than keeping the old one.
    if (found == flagsByName.end())
    {
        reportMarkupProblem("invalid value '" + value + "' for juce::Justification", name.line, true);
        section.justification = 0;
        return;
    }
    section.justification = found->second;
}

void ArrangeAttribute::apply(Section& section, const Token& name, const std::vector<Token>& values)
{
    auto* arranger = basicArrangerOf(section, name);
    if (arranger == nullptr)
        return;
    if (values.size() != 1)
        reportMarkupProblem(countError(name.text), name.line, true);
    if (values.empty())
        return;

    const Token& value = values.front();
    // An unknown value is reported and leaves the direction unchanged.
    if (value.text == "vertical")
        arranger->direction = BasicArranger::vertical;
    else if (value.text == "horizontal")
        arranger->direction = BasicArranger::horizontal;
    else
        reportMarkupProblem("invalid value '" + value.text + "' for '" + name.text + "'", value.line, true);
}

void ChildSpacerSizeAttribute::apply(Section& section, const Token& name, const std::vector<Token>& values)
{
    auto* arranger = basicArrangerOf(section, name);
    if (arranger == nullptr)
        return;

    const auto v = parseIntList(values, name.line);
    // The maximum is raised to the minimum, so [4 2] becomes {4, 4}. A bad count zeroes both.
    if (v.size() == 2)
        arranger->childSpacerSize = {v[0], std::max(v[0], v[1])};
    else if (v.size() == 1)
        arranger->childSpacerSize = {v[0], v[0]};
    else
    {
        reportMarkupProblem(countError(name.text), name.line, true);
        arranger->childSpacerSize = {0, 0};
    }
    // A spacer of at least 1 with no placement yet defaults to between the children.
    if (arranger->childSpacerSize.max >= 1 && arranger->childSpacerPlacement == 0)
        arranger->childSpacerPlacement = BasicArranger::inBetween;
}

void ChildSpacerPlacementAttribute::apply(Section& section, const Token& name,
                                          const std::vector<Token>& values)
{
    auto* arranger = basicArrangerOf(section, name);
    if (arranger == nullptr)
        return;
    if (values.empty())
    {
        reportMarkupProblem(countError(name.text), name.line, true);
        arranger->childSpacerPlacement = 0;
        return;
    }

    static const std::map<std::string, int> bitsByName = {
        {"inBetween", 1}, {"before", 2}, {"after", 4}, {"beforeAndAfter", 6}, {"all", 7}};
    int placement = 0;
    // Every token is ORed in, so "before after" gives 2 | 4 = 6, the same as "beforeAndAfter".
    // Unknown names are reported and the valid rest still apply.
    for (const Token& value : values)
    {
        const auto found = bitsByName.find(value.text);
        if (found != bitsByName.end())
            placement |= found->second;
        else
            reportMarkupProblem("invalid value '" + value.text + "' for '" + name.text + "'", name.line,
                                true);
    }
    arranger->childSpacerPlacement = placement;
}

void VisibilityAttribute::apply(Section& section, const Token& name, const std::vector<Token>& values)
{
    if (values.size() != 1)
        reportMarkupProblem("invalid element count for brenvik::Layout::Visibility", name.line, true);
    if (values.empty())
        return;

    const std::string& value = values.front().text;
    // Unknown values fall back to visible after the report.
    Visibility visibility = Visibility::visible;
    if (value == "hidden")
        visibility = Visibility::hidden;
    else if (value == "collapsed")
        visibility = Visibility::collapsed;
    else if (value != "visible")
        reportMarkupProblem("invalid value '" + value + "' for brenvik::Layout::Visibility", name.line, true);

    // The visibility update runs only on an actual change.
    if (visibility != section.visibility)
    {
        section.visibility = visibility;
        section.updateVisibility();
    }
}

AttributeRegistry& getAttributeRegistry()
{
    // The registry is created on the first call and shared by every later one.
    static AttributeRegistry registry;
    return registry;
}

void fillAttributeRegistry(AttributeRegistry& registry)
{
    // Each name gets its own handler instance. reset replaces any handler already registered under
    // that name.
    auto add = [&registry](const char* name, Attribute* handler) { registry[name].reset(handler); };
    add("margin", new MarginAttribute);
    add("padding", new PaddingAttribute);
    for (const char* name : {"size", "minSize", "maxSize"})
        add(name, new SizeAttribute);
    for (const char* name : {"relativeSize", "minRelativeSize", "maxRelativeSize"})
        add(name, new RelativeSizeAttribute);
    for (const char* name : {"height", "minHeight", "maxHeight", "width", "minWidth", "maxWidth"})
        add(name, new DimensionAttribute);
    for (const char* name : {"relativeHeight", "minRelativeHeight", "maxRelativeHeight", "relativeWidth",
                             "minRelativeWidth", "maxRelativeWidth"})
        add(name, new RelativeDimensionAttribute);
    add("justification", new JustificationAttribute);
    add("arrange", new ArrangeAttribute);
    add("childSpacerSize", new ChildSpacerSizeAttribute);
    add("childSpacerPlacement", new ChildSpacerPlacementAttribute);
    add("visibility", new VisibilityAttribute);
}

} // namespace Layout
} // namespace brenvik
