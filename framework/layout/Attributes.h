#pragma once

#include "layout/MarkupTokens.h"
#include "layout/Section.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace brenvik
{
namespace Layout
{
/** The handler of one or more markup attribute names; applies the attribute's values to a section.
    Handlers hold no state; one serving several names tells them apart by the name token's text. */
class Attribute
{
public:
    virtual ~Attribute() = default;
    virtual void apply(Section& section, const Token& name, const std::vector<Token>& values) = 0;
};

/** Attribute name to handler; filled by the markup loader on its first call. */
using AttributeRegistry = std::map<std::string, std::unique_ptr<Attribute>>;
AttributeRegistry& getAttributeRegistry();
/** Registers a new handler for each of the 25 attribute names. */
void fillAttributeRegistry(AttributeRegistry& registry);

/** Reads one int (a single word) or a bracketed list; line is the attribute name's line. */
std::vector<int> parseIntList(const std::vector<Token>& values, int line);
std::vector<float> parseFloatList(const std::vector<Token>& values, int line);
/** Reads a number in the classic locale; reports a value that cannot be read (and gives 0) or that does
    not read back as written. */
int parseInt(const Token& token);
float parseFloat(const Token& token);
/** One value for all four sides, [horizontal vertical], or [top left bottom right]. */
Insets parseBorderValues(const std::vector<Token>& values, int line, const std::string& name);

class MarginAttribute : public Attribute
{
public:
    void apply(Section& section, const Token& name, const std::vector<Token>& values) override;
};

class PaddingAttribute : public Attribute
{
public:
    void apply(Section& section, const Token& name, const std::vector<Token>& values) override;
};

/** "size", "minSize", "maxSize". */
class SizeAttribute : public Attribute
{
public:
    void apply(Section& section, const Token& name, const std::vector<Token>& values) override;
};

/** "relativeSize", "minRelativeSize", "maxRelativeSize". */
class RelativeSizeAttribute : public Attribute
{
public:
    void apply(Section& section, const Token& name, const std::vector<Token>& values) override;
};

/** "width", "height" and their min and max forms. */
class DimensionAttribute : public Attribute
{
public:
    void apply(Section& section, const Token& name, const std::vector<Token>& values) override;
};

/** "relativeWidth", "relativeHeight" and their min and max forms. */
class RelativeDimensionAttribute : public Attribute
{
public:
    void apply(Section& section, const Token& name, const std::vector<Token>& values) override;
};

class JustificationAttribute : public Attribute
{
public:
    void apply(Section& section, const Token& name, const std::vector<Token>& values) override;
};

class ArrangeAttribute : public Attribute
{
public:
    void apply(Section& section, const Token& name, const std::vector<Token>& values) override;
};

class ChildSpacerSizeAttribute : public Attribute
{
public:
    void apply(Section& section, const Token& name, const std::vector<Token>& values) override;
};

class ChildSpacerPlacementAttribute : public Attribute
{
public:
    void apply(Section& section, const Token& name, const std::vector<Token>& values) override;
};

class VisibilityAttribute : public Attribute
{
public:
    void apply(Section& section, const Token& name, const std::vector<Token>& values) override;
};

} // namespace Layout
} // namespace brenvik
