/*
 * Turns command words into named options and declares the functions that run the benchmark's
 * commands. The words become one Options map, which a command reads by name, giving its own
 * fallback, so the defaults live with the commands. Spew and SettingsWriter take a plain argument
 * instead.
 */
#pragma once
// The benchmark program's commands. Each prints its figures on standard
// output and returns the process's exit code.
#include <QString>
#include <QStringList>
#include <map>

namespace bench {

// "--name value" pairs and "--flag" switches of a command.
class Options {
public:
    // A word starting with "--" is never taken as a value: "--verbose --rows 50" leaves verbose
    // empty and sets rows to 50. A repeated name keeps its last value.
    explicit Options(const QStringList& args) {
        for (int i = 0; i < args.size(); ++i) {
            if (!args[i].startsWith(QLatin1String("--")))
                continue;
            const QString name = args[i].mid(2);
            if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--")))
                m_values[name] = args[++i];
            else
                m_values[name] = QString();
        }
    }
    bool has(const QString& name) const { return m_values.count(name) > 0; }
    // An empty value counts as missing here, although has() still finds the name.
    QString value(const QString& name, const QString& fallback = QString()) const {
        const auto it = m_values.find(name);
        return it == m_values.end() || it->second.isEmpty() ? fallback : it->second;
    }
    // Text that is not a whole number, such as "5s", gives the fallback.
    int intValue(const QString& name, int fallback) const {
        bool ok = false;
        const int v = value(name).toInt(&ok);
        return ok ? v : fallback;
    }

private:
    std::map<QString, QString> m_values;
};

int Overhead(const Options& o);
int Drain(const Options& o);
int Idle(const Options& o);
int Responsive(const Options& o);
int Spew(int ms);
int ScaleOne(const Options& o);
int Scale(const Options& o);
int ScaleCost(const Options& o);
int ScaleGrowth(const Options& o);
int Latency(const Options& o);
int Queue(const Options& o);
int ConvertedMemory(const Options& o);
int Parts(const Options& o);
int ConvertedMemoryOne(const Options& o);
int Probe(const Options& o);
int AtOnce(const Options& o);

int Soak(const Options& o);
int KillTarget(const Options& o);
int SilentSystemBus(const Options& o);
int SilentAccessibility(const Options& o);
int SettingsCheck(const Options& o);
int SettingsWriter(const QString& folder);

} // namespace bench
