/*
 * Turns the host's command-line arguments into a RenderOptions, then pushes the parameter values
 * it holds into a loaded plug-in and reports the ones that can have no effect. CommandLine walks
 * the arguments and splits "--name=value". parseRenderOptions fills parameterValues and optionFor
 * together, keyed by the plug-in's parameter name. applyParameterOptions then checks each value
 * against the range the plug-in reports and sets it as text. ineffectiveOptions must run after
 * that, because it reads the values the plug-in holds once deliverMessages has let its parameter
 * links run.
 */
#include "Options.h"

#include "Failure.h"
#include "PluginHost.h"

#include <AudioParameterFloat.h>
#include <JuceAAXWrapper.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace fluxanohost
{
// Only --semitones, --window and --bits have their ranges checked in this file; the ranges of
// --stretch, --pitch and --voicing are checked against what the plug-in itself reports.
const char* const kUsage =
    "usage: fluxano-host describe | params | render [options] [--] [IN [OUT]] | editor [options]\n"
    "Options come before or after the names, as --name value or --name=value; -- ends them,\n"
    "so every argument after it is a name, also one that starts with a dash (-- -take.wav).\n"
    "render options:\n"
    "  --stretch F            output length / input length (0.25 to 4)\n"
    "  --pitch F              pitch factor (0.25 to 4), or --semitones S (-24 to 24)\n"
    "  --mode general|dialogue\n"
    "  --formant on|off       formant preservation (general mode, on a pitch shift)\n"
    "  --voicing V            voicing of the material, for formant preservation (0 to 1)\n"
    "  --target-length SECONDS | --target-frames N   TC/E: render to this length\n"
    "  --window N             host window in frames (default 1024)\n"
    "  --bits 32|24           output sample format (default 32-bit float)\n"
    "  --quiet                print only the result line; warnings and the plug-in's own\n"
    "                         debug lines still reach standard error\n"
    "  --                     the end of the options\n"
    "Without IN a built-in demo signal is rendered; OUT defaults to IN's name with -fluxano.wav.\n"
    "An option that can change nothing with the others given (--voicing without --formant on,\n"
    "--formant on in dialogue mode or at pitch 1) is warned of, and the render goes on.\n"
    "editor options: the parameter options above, and\n"
    "  --clip-length SECONDS  the clip the host means to render (the editor's source time)\n"
    "  --screenshot FILE.png  draw the editor into FILE.png (no display needed) instead of\n"
    "                         opening its window until it is closed\n";

std::optional<double> parseNumber(const std::string& text)
{
    // operator>> would skip leading whitespace, so it is refused here to make the number the whole
    // text.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    std::istringstream stream(text);
    // The classic locale makes "1.5" read the same whatever the global locale's decimal separator.
    stream.imbue(std::locale::classic());
    double value = 0.0;
    stream >> value;
    // A trailing character fails: "1.5x" reads 1.5, then peek finds 'x' and the result is nullopt.
    // "inf" or an overflowing value fails the finiteness check.
    if (stream.fail() || stream.peek() != std::char_traits<char>::eof() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string formatNumber(double value)
{
    // The default precision of six significant digits is enough for messages only; text handed to
    // the plug-in goes through exactNumber.
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << value;
    return s.str();
}

namespace
{
// A value handed to the plug-in as text: as many digits as it needs to read back exactly. Six
// made a pitch of 2^(4/12) 1.25992, 4 semitones less 0.17 cent.
std::string exactNumber(double value)
{
    // Precision grows from 6 until the text parses back to the same double, or reaches 17 digits,
    // which is enough for any double. So the loop always returns.
    for (int precision = 6;; ++precision)
    {
        std::ostringstream s;
        s.imbue(std::locale::classic());
        s << std::setprecision(precision) << value;
        if (precision >= 17 || parseNumber(s.str()) == value)
            return s.str();
    }
}

// Maps an option spelling to the plug-in parameter it sets verbatim.
struct NumericOption
{
    const char* option;
    const char* parameter;
};
} // namespace

bool CommandLine::next()
{
    // m_next may already be past a value that value() consumed, so the walk resumes after it. For
    // {"--stretch","2","x"}, the next call lands on "x".
    m_at = m_next;
    // Only the first "--" is passed over; once m_namesOnly is set, a later "--" is returned as a
    // name.
    if (!m_namesOnly && m_at < m_args.size() && m_args[m_at] == "--")
    {
        m_namesOnly = true;
        ++m_at;
    }
    if (m_at >= m_args.size())
        return false;
    m_next = m_at + 1;
    m_option.clear();
    m_attached.reset();
    const std::string& a = m_args[m_at];
    // A lone "-" is a name, as is everything after "--".
    if (m_namesOnly || a.size() < 2 || a[0] != '-')
        return true;
    // "--name=value": the first '=' after a name of at least one letter.
    const size_t equals = a.rfind("--", 0) == 0 ? a.find('=', 3) : std::string::npos;
    m_option = a.substr(0, equals);
    if (equals != std::string::npos)
        m_attached = a.substr(equals + 1);
    return true;
}

// An '=' value wins. Otherwise the next argument is consumed whatever it looks like, so "--pitch
// --mode" reports "--pitch --mode: not a number".
std::string CommandLine::value()
{
    std::string text;
    if (m_attached)
        text = *m_attached;
    else if (m_next < m_args.size())
        text = m_args[m_next++];
    // Both "--stretch=" and an option that is the last argument end up here with empty text.
    if (text.empty())
        throw Failure{kExitUsage, m_option + " needs a value"};
    return text;
}

void CommandLine::noValue() const
{
    if (m_attached)
        throw Failure{kExitUsage, m_option + " takes no value: '" + argument() + "'"};
}

RenderOptions parseRenderOptions(const std::vector<std::string>& args)
{
    RenderOptions o;
    auto number = [](const std::string& option, const std::string& text)
    {
        auto v = parseNumber(text);
        if (!v)
            throw Failure{kExitUsage, option + " " + text + ": not a number"};
        return *v;
    };
    const NumericOption numeric[] = {
        {"--stretch", "Stretch"}, {"--pitch", "Pitch"}, {"--voicing", "Voicing"}};
    CommandLine line(args);
    while (line.next())
    {
        const std::string a = line.option();
        if (a.empty())
        {
            o.positional.push_back(line.argument());
            continue;
        }
        bool handled = false;
        // optionFor["Pitch"] holds "--pitch" or "--semitones S". The prefix test allows the same
        // option to be repeated, with the last one winning. It refuses a switch between them:
        // "--semitones 4 --pitch 2" finds "--semitones 4" does not start with "--pitch", and
        // throws.
        const auto pitchFrom = o.optionFor.find("Pitch");
        if (pitchFrom != o.optionFor.end() && (a == "--pitch" || a == "--semitones") &&
            pitchFrom->second.rfind(a, 0) != 0)
            throw Failure{kExitUsage, "give either --pitch or --semitones, not both"};
        for (const auto& n : numeric)
            if (a == n.option)
            {
                const std::string text = line.value();
                // The parsed number is discarded. The text is stored as the user wrote it, and its
                // range is checked later against the plug-in.
                number(a, text);
                o.parameterValues[n.parameter] = text;
                o.optionFor[n.parameter] = a;
                handled = true;
            }
        if (handled)
            continue;
        if (a == "--semitones")
        {
            const std::string text = line.value();
            const double s = number(a, text);
            if (s < -24.0 || s > 24.0)
                throw Failure{kExitUsage, a + " " + text + ": out of range (-24 to 24)"};
            // For --semitones 4, the pitch is 2^(4/12). exactNumber writes it with enough digits
            // to read back exactly. optionFor keeps the value too, so range messages can quote it.
            o.parameterValues["Pitch"] = exactNumber(std::pow(2.0, s / 12.0));
            o.optionFor["Pitch"] = a + " " + text;
        }
        else if (a == "--mode")
        {
            const std::string text = line.value();
            if (text != "general" && text != "dialogue")
                throw Failure{kExitUsage, a + " " + text + ": must be general or dialogue"};
            o.parameterValues["Mode"] = text == "dialogue" ? "1" : "0";
            o.optionFor["Mode"] = a;
        }
        else if (a == "--formant")
        {
            const std::string text = line.value();
            if (text != "on" && text != "off")
                throw Failure{kExitUsage, a + " " + text + ": must be on or off"};
            o.parameterValues["FormantPreservation"] = text == "on" ? "1" : "0";
            o.optionFor["FormantPreservation"] = a;
        }
        else if (a == "--target-length" || a == "--target-frames")
        {
            const std::string text = line.value();
            const double v = number(a, text);
            // The check comes after the number is parsed, so a malformed second target reports
            // "not a number" first. A repeated target option is refused like a mixed pair.
            if (!o.targetOption.empty())
                throw Failure{kExitUsage, "give only one of --target-length and --target-frames"};
            o.targetOption = a + " " + text;
            if (a == "--target-length")
                o.targetSeconds = v;
            else
            {
                if (v != std::floor(v))
                    throw Failure{kExitUsage, a + " " + text + ": must be a whole number of frames"};
                o.targetFrames = v;
            }
        }
        else if (a == "--window")
        {
            const std::string text = line.value();
            const double v = number(a, text);
            // Fractions, zero and anything above 65536 are all refused by this one test.
            if (v != std::floor(v) || v < 1 || v > 65536)
                throw Failure{kExitUsage, a + " " + text + ": out of range (1 to 65536 frames)"};
            o.window = static_cast<int>(v);
        }
        else if (a == "--bits")
        {
            const std::string text = line.value();
            if (text != "32" && text != "24")
                throw Failure{kExitUsage, a + " " + text + ": must be 32 or 24"};
            o.bits = text == "24" ? 24 : 32;
        }
        else if (a == "--quiet" || a == "-q")
        {
            line.noValue();
            o.quiet = true;
        }
        else if (a == "--help")
            line.noValue(); // answered by main before the options are read
        else
            throw Failure{kExitUsage, "unknown option '" + line.argument() + "'"};
    }
    // At most IN and OUT are allowed; the third name is quoted in the message.
    if (o.positional.size() > 2)
        throw Failure{kExitUsage, "too many files: '" + o.positional[2] + "'"};
    // Refuses --stretch given together with either target option.
    if (o.targetOption.size() && o.parameterValues.count("Stretch"))
        throw Failure{kExitUsage, "give either --stretch or a TC/E target, not both"};
    return o;
}

void applyParameterOptions(PluginHost& host, const RenderOptions& o)
{
    // Parameter values are checked against the ranges the plug-in itself reports.
    const auto table = host.parameters();
    // std::map iterates in name order, so parameters are set as FormantPreservation, Mode, Pitch,
    // Stretch, Voicing, whichever options set them.
    for (const auto& [name, text] : o.parameterValues)
    {
        const auto it =
            std::find_if(table.begin(), table.end(), [&](const ParameterInfo& p) { return p.name == name; });
        if (it == table.end())
            throw Failure{kExitRender, "the plug-in has no parameter \"" + name + "\""};
        // The text was produced by parseRenderOptions, which checked it as a number, so the
        // optional is dereferenced directly.
        const double value = *parseNumber(text);
        // When the plug-in's bound text does not parse, 0 and 1 are used as the bounds.
        const double low = parseNumber(it->minText).value_or(0.0),
                     high = parseNumber(it->maxText).value_or(1.0);
        // at() relies on parseRenderOptions writing optionFor for every key it writes in
        // parameterValues.
        const std::string& option = o.optionFor.at(name);
        if (value < low || value > high)
        {
            // For --semitones, the message shows the derived pitch, since the semitone count is
            // not what the plug-in's range is in.
            const bool semitones = option.rfind("--semitones", 0) == 0;
            throw Failure{kExitUsage,
                          (semitones ? option + " gives pitch " + formatNumber(value) : option + " " + text) +
                              ": out of range (" + it->minText + " to " + it->maxText + ")"};
        }
        // Any nonzero AAX_Result counts as a refusal.
        if (const AAX_Result r = host.setParameterFromText(it->id, text))
            throw Failure{kExitRender, "the plug-in refused " + option + " (" + describeResult(r) + ")"};
    }
    deliverMessages(); // the plug-in's own parameter links run on the message thread
}

namespace
{
// A parameter's plain value as the plug-in's own processing reads it (not the rounded text the
// host interface gives); otherwise when the plug-in has no such parameter.
float plainValue(PluginHost& host, const char* name, float otherwise)
{
    // When the effect parameters are not the JUCE wrapper, or the parameter is missing, the
    // caller's fallback value is returned.
    const auto* wrapper = dynamic_cast<const AAXClasses::JuceAAX_Processor*>(host.effectParameters());
    auto* processor = wrapper != nullptr ? wrapper->getPluginInstance() : nullptr;
    const auto* parameter =
        processor != nullptr ? brenvik::findAudioParameterFloat(*processor, name) : nullptr;
    return parameter != nullptr ? parameter->getPlainValue() : otherwise;
}
} // namespace

std::string ineffectiveOptions(PluginHost& host, const RenderOptions& o)
{
    // The plug-in hands its engine a formant factor: the pitch with formant preservation on in
    // general mode, 1 otherwise (dialogue mode's engine has no formant preservation, and the
    // plug-in turns the switch off there). At 1 the spectral envelope is not touched, so neither
    // the switch nor the voicing, which only sets the envelope's order, can change the audio.
    std::vector<std::string> given;
    // Only "--formant on" is a candidate; "--formant off" is never warned of.
    const auto formant = o.parameterValues.find("FormantPreservation");
    if (formant != o.parameterValues.end() && formant->second == "1")
        given.push_back("--formant on");
    const auto voicing = o.parameterValues.find("Voicing");
    if (voicing != o.parameterValues.end())
        given.push_back("--voicing " + voicing->second);
    if (given.empty())
        return {};
    std::string why;
    // The reasons are tested in order, so dialogue mode is named even when the pitch is also 1.
    if (plainValue(host, "Mode", 0.0f) == 1.0f)
        why = "in dialogue mode, which renders without formant preservation";
    else if (static_cast<int>(plainValue(host, "FormantPreservation", 1.0f) * 1000.0f) != 1000)
        why = "without formant preservation (--formant on)";
    else if (plainValue(host, "Pitch", 1.0f) == 1.0f)
        why = "at pitch 1: formant preservation only acts on a pitch shift";
    else
        return {};
    // Joins the names and matches the verb to the count, e.g. "--formant on and --voicing 0.7
    // change nothing at pitch 1: …".
    std::string names = given[0];
    for (size_t i = 1; i < given.size(); ++i)
        names += " and " + given[i];
    return names + (given.size() == 1 ? " changes" : " change") + " nothing " + why;
}
} // namespace fluxanohost
