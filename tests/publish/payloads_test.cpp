// The pure parts of publishing: keys, values, state objects, topics, broker
// addresses, the info and discovery payloads.
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dumper/history_records.h"
#include "identity/device_info.h"
#include "fields/field_catalogue.h"
#include "publish/device_payloads.h"
#include "publish/mqtt_settings.h"
#include "output/state_message.h"
#include "publish/topics.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/time_zone.h"
#include "tests/support/typed_row.h"

namespace {

using namespace tessline;
using nlohmann::json;

TableCell N(const char* text) { return numberCell(text, std::strtod(text, nullptr)); }
TableCell T(const char* text) { return textCell(text); }
TableCell W(const char* text) { return wordCell(text); }
const TableCell M = missingCell();

Identity simIdentity(const std::string& serial = "HQ2042SIM01") {
    return Identity{"Caldane Energy", "SolarUnit 15A mid", serial, "1.16", 0xA042};
}

// Live columns, the total record and two day records, as the dump gives them.
std::vector<TableColumn> fullColumns() {
    std::vector<TableColumn> columns =
        testing_support::catalogueColumns({"Timestamp", "State", "Ibat[A]", "Light[%]", "RtcTime"});
    for (const char* key : {"yield_user_kwh", "days"}) {
        const Field& field = catalogueField(Record::total, key);
        columns.push_back({columnHeader(field, 0), kHistoryTotal, &field});
    }
    for (int day = 0; day < 2; ++day) {
        for (const char* key : {"yield_kwh", "day"}) {
            const Field& field = catalogueField(Record::day, key);
            columns.push_back({columnHeader(field, day), day, &field});
        }
    }
    return columns;
}

TEST(StateMessage, CellsKeepTheCsvText) {
    const std::pair<TableCell, const char*> cases[] = {
        {M, "null"},           {T("BULK"), "\"BULK\""}, {N("4.20"), "4.20"},     {N("-7.0"), "-7.0"},
        {N("0"), "0"},         {T("12:30"), "\"12:30\""}, {W("nan"), "\"nan\""},   {W("-inf"), "\"-inf\""},
        {T("\""), "\"\\\"\""}, {N("2e3"), "2e3"},         {T(""), "\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(cellJson(c.first), c.second) << c.first.text;
    EXPECT_NO_THROW(json::parse(cellJson(T("\xff\xfe"))));  // not UTF-8: replaced, not thrown
}

TEST(StateMessage, IsoTimeCarriesTheOffset) {
    {
        testing_support::TimeZoneGuard zone("UTC0");
        EXPECT_EQ(isoLocalTime(1796692380), "2026-12-08T01:13:00+00:00");
    }
    testing_support::TimeZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(isoLocalTime(1796692380), "2026-12-08T02:13:00+01:00");
    EXPECT_EQ(isoLocalTime(1782000000), "2026-06-21T02:00:00+02:00");
}

TEST(StateMessage, LiveColumnsFlatHistoryNested) {
    testing_support::TimeZoneGuard zone("UTC0");
    StateMessageBuilder builder(fullColumns());
    TableRow row{1796692380,
                 {T("Tue Dec  8 01:13:00 2026"), T("FLOAT"), N("4.20"), M, T("12:30"), N("456.78"), N("45"),
                  N("10.00"), N("44"), N("10.10"), M}};
    std::string text = builder.build(row);
    json state = json::parse(text);
    EXPECT_EQ(text.rfind("{\"timestamp\":\"2026-12-08T01:13:00+00:00\",\"time\":1796692380,\"state\":\"FLOAT\","
                         "\"ibat_a\":4.20,",
                         0),
              0u)
        << text;
    EXPECT_EQ(state.size(), 7u);  // timestamp, time, four live values, history
    EXPECT_TRUE(state["light_pct"].is_null());
    EXPECT_EQ(state["rtctime"], "12:30");
    EXPECT_EQ(state["history"]["total"], json::parse(R"({"yield_user_kwh":456.78,"days":45})"));
    EXPECT_EQ(state["history"]["days"], json::parse(R"([{"yield_kwh":10.00,"day":44},{"yield_kwh":10.10,"day":null}])"));
    // A short row gives nulls, never a broken object.
    EXPECT_TRUE(json::parse(builder.build(TableRow{0, {T("x")}}))["history"]["days"][1]["day"].is_null());
}

// The state carries today's record; the history message all days, and is
// due again when the total or a past day changes, not today's record.
TEST(StateMessage, StateHasTodayHistoryHasAllDays) {
    testing_support::TimeZoneGuard zone("UTC0");
    StateMessageBuilder builder(fullColumns());
    TableRow row{1796692380,
                 {T("Tue Dec  8 01:13:00 2026"), T("FLOAT"), N("4.20"), M, T("12:30"), N("456.78"), N("45"),
                  N("10.00"), N("44"), N("10.10"), N("43")}};
    json state = json::parse(builder.buildState(row));
    EXPECT_EQ(state["ibat_a"], 4.2);
    EXPECT_EQ(state["history"]["total"], json::parse(R"({"yield_user_kwh":456.78,"days":45})"));
    EXPECT_EQ(state["history"]["days"], json::parse(R"([{"yield_kwh":10.00,"day":44}])"));
    json history = json::parse(builder.buildHistory(row));
    EXPECT_EQ(history, json::parse(R"({"timestamp":"2026-12-08T01:13:00+00:00","time":1796692380,
        "total":{"yield_user_kwh":456.78,"days":45},
        "days":[{"yield_kwh":10.00,"day":44},{"yield_kwh":10.10,"day":43}]})"));
    const std::string past = builder.pastHistoryCells(row);
    struct Change {
        std::size_t cell;
        TableCell value;
        bool due;
    };
    const Change changes[] = {{7, N("10.50"), false}, {2, N("5.00"), false}, {5, N("456.79"), true},
                              {9, N("10.20"), true},  {10, M, true}};
    for (const Change& change : changes) {
        TableRow changed = row;
        changed.cells[change.cell] = change.value;
        EXPECT_EQ(builder.pastHistoryCells(changed) != past, change.due) << change.cell << " " << change.value.text;
    }
    EXPECT_TRUE(builder.hasHistory());
    // The channels variant has no history object.
    StateMessageBuilder channels(testing_support::catalogueColumns({"Vout", "Temp"}));
    EXPECT_FALSE(channels.hasHistory());
    json channelState = json::parse(channels.build(TableRow{5, {N("13.450"), N("25.3")}}));
    EXPECT_EQ(channelState["vout"], 13.45);
    EXPECT_EQ(channelState["time"], 5);
    EXPECT_FALSE(channelState.contains("history"));
}

TEST(Topics, ExpandLikeTheOutputTemplateButStayOneLevel) {
    EXPECT_EQ(expandTopic("solwatch/%s", simIdentity()), "solwatch/HQ2042SIM01");
    EXPECT_EQ(expandTopic("site/%m/%v/%x%", simIdentity()), "site/SolarUnit 15A mid/1.16/%x%");
    EXPECT_EQ(expandTopic("a/%s", simIdentity("x/+#%s")), "a/x___%s");
    EXPECT_EQ(expandTopic("a/%s", simIdentity("")), "a/unknown");
    Topics site("site A");
    EXPECT_EQ(discoveryNodeId(simIdentity("HQ 20/42-a_b"), site), "solwatch_HQ_20_42-a_b");
    // No serial number: the topic base tells chargers apart.
    EXPECT_EQ(discoveryNodeId(simIdentity(""), site), "solwatch_site_A");
    EXPECT_EQ(mqttClientId(simIdentity(""), site), "solwatch-site A");
    EXPECT_EQ(mqttClientId(simIdentity(), site), "solwatch-HQ2042SIM01");
    EXPECT_EQ(expandTopic("a/%m", simIdentity()).find('\n'), std::string::npos);
    EXPECT_EQ(expandTopic("a/%s", simIdentity("HQ\n\x01\x7F")), "a/HQ___");
    for (const std::string& bad : std::vector<std::string>{"", "a/+", "a/#", "/a", "a/", "$SYS/x", "$a", "a/\n", "a\tb", std::string("a\0b", 3),
                                  "a\x7F"})
        EXPECT_NE(topicPatternProblem(bad), "") << bad;
    for (const char* good : {"solwatch/%s", "a$/b", "site A/%s", "h\xC3\xBCtte/%s"})
        EXPECT_EQ(topicPatternProblem(good), "") << good;
}

TEST(BrokerUrl, ParsesSchemeUserHostAndPort) {
    BrokerUrl url = parseBrokerUrl("mqtts://alice@broker.lan");
    EXPECT_TRUE(url.tls);
    EXPECT_EQ(url.user, "alice");
    EXPECT_EQ(url.clientUri(), "mqtts://broker.lan:8883");
    EXPECT_EQ(parseBrokerUrl("mqtt://10.0.0.2:1884/").clientUri(), "mqtt://10.0.0.2:1884");
    EXPECT_EQ(parseBrokerUrl("mqtt://[::1]:1885").clientUri(), "mqtt://[::1]:1885");
    EXPECT_EQ(parseBrokerUrl("mqtt://[fe80::1]").port, 1883);
    for (const char* bad : {"tcp://host", "mqtt://", "mqtt://host:0", "mqtt://host:x", "mqtt://host:65536",
                            "mqtt://host/topic", "mqtt://@host", "mqtt://[::1", "mqtt://[::1]x",
                            "mqtt://bro ker.lan", "mqtt://broker.lan :1883", "mqtt://a@\tbroker", "mqtts://[::1 ]",
                            "mqtt://broker\x7F"})
        EXPECT_THROW(parseBrokerUrl(bad), std::invalid_argument) << bad;
    try {
        parseBrokerUrl("mqtt://alice:secret@host");
        ADD_FAILURE() << "a password in the URL was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("SOLWATCH_MQTT_PASSWORD"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << "the password is echoed";
    }
}

TEST(MqttSettings, CombinationsThatCannotWork) {
    MqttSettings good;
    good.broker = parseBrokerUrl("mqtt://alice@host");
    good.topicPattern = "solwatch/%s";
    good.hasPassword = true;
    EXPECT_NO_THROW(checkMqttSettings(good));
    auto with = [good](auto change) {
        MqttSettings settings = good;
        change(settings);
        return settings;
    };
    EXPECT_THROW(checkMqttSettings(with([](MqttSettings& s) { s.qos = 3; })), std::invalid_argument);
    EXPECT_THROW(checkMqttSettings(with([](MqttSettings& s) { s.buffer = 0; })), std::invalid_argument);
    EXPECT_THROW(checkMqttSettings(with([](MqttSettings& s) { s.broker.user.clear(); })), std::invalid_argument);
    EXPECT_THROW(checkMqttSettings(with([](MqttSettings& s) { s.caFile = "/etc/hostname"; })),
                 std::invalid_argument);  // not mqtts://
    EXPECT_THROW(checkMqttSettings(with([](MqttSettings& s) { s.topicPattern = "a/#"; })), std::invalid_argument);
}

// Each CA file that holds no certificate is refused at the start, naming the file.
TEST(MqttSettings, CaFileWithoutCertificateIsRefused) {
    testing_support::ScratchDir dir;
    testing_support::writeFile(dir.file("garbage.crt"), "not a certificate\n");
    testing_support::writeFile(dir.file("broken.crt"),
                               "-----BEGIN CERTIFICATE-----\nMIIB!!!\n-----END CERTIFICATE-----\n");
    for (const std::string& file : {dir.file("garbage.crt"), dir.file("broken.crt"), dir.path(),
                                    std::string("/dev/null"), std::string("/nonexistent/ca.crt")}) {
        MqttSettings settings;
        settings.broker = parseBrokerUrl("mqtts://host");
        settings.topicPattern = "solwatch/%s";
        settings.caFile = file;
        try {
            checkMqttSettings(settings);
            ADD_FAILURE() << file << " was taken as a CA file";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
        }
    }
}

// Not a regular readable file, or no password in it: an error naming the
// file. Readable by every user: one warning line.
TEST(MqttSettings, PasswordFileMustHoldAPassword) {
    testing_support::ScratchDir dir;
    const std::string path = dir.file("password");
    testing_support::writeFile(dir.file("empty"), "");
    testing_support::writeFile(dir.file("blank"), "\r\nsecond line\n");
    for (const std::string& bad : {dir.path(), dir.file("empty"), dir.file("blank"), dir.file("missing"),
                                   std::string("/dev/null")}) {
        std::ostringstream warnings;
        try {
            readPasswordFile(bad, warnings);
            ADD_FAILURE() << bad << " gave a password";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
    testing_support::writeFile(path, "s3cret\r\nignored\n");
    const std::pair<mode_t, int> modes[] = {{0600, 0}, {0640, 0}, {0644, 1}, {0604, 1}};
    for (const auto& [mode, warningLines] : modes) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        std::ostringstream warnings;
        EXPECT_EQ(readPasswordFile(path, warnings), "s3cret");
        const std::string text = warnings.str();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), warningLines) << std::oct << mode;
        if (warningLines) {
            EXPECT_NE(text.find(path), std::string::npos) << text;
        }
    }
}

TEST(DevicePayloads, InfoNamesTheChargerAndItsCapabilities) {
    DeviceInfo info;
    info.hasLoadOutput = true;
    info.hasSolarTimer = true;
    info.historyVersion = 6;
    json payload = json::parse(infoPayload(simIdentity(), info));
    EXPECT_EQ(payload["manufacturer"], "Caldane Energy");
    EXPECT_EQ(payload["serial_number"], "HQ2042SIM01");
    EXPECT_EQ(payload["software_version"], "1.16");
    EXPECT_EQ(payload["product_id"], "0xA042");
    EXPECT_EQ(payload["capabilities"], json::parse(R"(["load_output","solar_timer"])"));
    EXPECT_EQ(payload["history_version"], 6);
}

TEST(DevicePayloads, DiscoveryConfigPerColumn) {
    Topics topics("solwatch/HQ2042SIM01");
    auto configs = discoveryConfigs("ha", topics, simIdentity(), fullColumns());
    // Four live columns (the time stamp has none), two of the total, two of today.
    ASSERT_EQ(configs.size(), 8u);
    std::map<std::string, json> byTopic;
    for (const auto& config : configs) byTopic[config.topic] = json::parse(config.payload);
    json ibat = byTopic.at("ha/sensor/solwatch_HQ2042SIM01/ibat_a/config");
    EXPECT_EQ(ibat["unique_id"], "solwatch_HQ2042SIM01_ibat_a");
    EXPECT_EQ(ibat["state_topic"], "solwatch/HQ2042SIM01/state");
    EXPECT_EQ(ibat["value_template"], "{{ value_json.ibat_a }}");
    EXPECT_EQ(ibat["unit_of_measurement"], "A");
    EXPECT_EQ(ibat["device_class"], "current");
    EXPECT_EQ(ibat["state_class"], "measurement");
    EXPECT_EQ(ibat["availability_topic"], "solwatch/HQ2042SIM01/status");
    EXPECT_EQ(ibat["device"]["identifiers"], json::parse(R"(["solwatch_HQ2042SIM01"])"));
    EXPECT_EQ(ibat["device"]["serial_number"], "HQ2042SIM01");
    EXPECT_EQ(ibat["device"]["sw_version"], "1.16");
    json state = byTopic.at("ha/sensor/solwatch_HQ2042SIM01/state/config");
    EXPECT_EQ(state["device_class"], "enum");
    EXPECT_FALSE(state.contains("state_class"));
    EXPECT_NE(std::find(state["options"].begin(), state["options"].end(), "BULK"), state["options"].end());
    json total = byTopic.at("ha/sensor/solwatch_HQ2042SIM01/history_total_yield_user_kwh/config");
    EXPECT_EQ(total["value_template"], "{{ value_json.history.total.yield_user_kwh }}");
    EXPECT_EQ(total["device_class"], "energy");
    EXPECT_EQ(total["state_class"], "total_increasing");
    json today = byTopic.at("ha/sensor/solwatch_HQ2042SIM01/history_day0_yield_kwh/config");
    EXPECT_EQ(today["value_template"], "{{ value_json.history.days[0].yield_kwh }}");
    json clock = byTopic.at("ha/sensor/solwatch_HQ2042SIM01/rtctime/config");
    EXPECT_FALSE(clock.contains("state_class")) << "a clock text is no measurement";
    EXPECT_EQ(byTopic.at("ha/sensor/solwatch_HQ2042SIM01/light_pct/config")["unit_of_measurement"], "%");
}

// Error counters have an index in their brackets, no unit; the channels
// variant's headers have no brackets but known quantities.
TEST(DevicePayloads, DiscoveryClassesOfErrorAndChannelColumns) {
    std::vector<std::string> headers = {"Timestamp", "Vout", "Iout1", "Iout2", "Vpanel", "Temp", "Err"};
    for (int i = 0; i < 4; ++i) {
        headers.push_back("Err[" + std::to_string(i) + "]");
        headers.push_back("Day0Err[" + std::to_string(i) + "]");
    }
    std::vector<TableColumn> columns = testing_support::catalogueColumns(headers);
    struct Expected {
        const char* key;
        const char* name;
        const char* unit;  // "": none
        const char* deviceClass;
        const char* stateClass;
    };
    const Expected table[] = {
        {"vout", "Vout", "V", "voltage", "measurement"},
        {"iout1", "Iout1", "A", "current", "measurement"},
        {"iout2", "Iout2", "A", "current", "measurement"},
        {"vpanel", "Vpanel", "V", "voltage", "measurement"},
        {"temp", "Temp", "°C", "temperature", "measurement"},
        {"err", "Err", "", "", ""},
        {"history_total_err_0", "Total Err 0", "", "", ""},
        {"history_total_err_3", "Total Err 3", "", "", ""},
        {"history_day0_err_0", "Today Err 0", "", "", ""},
        {"history_day0_err_2", "Today Err 2", "", "", ""},
    };
    std::map<std::string, json> byKey;
    std::set<std::string> names;
    auto configs = discoveryConfigs("ha", Topics("site"), simIdentity(), columns);
    for (const auto& config : configs) {
        json payload = json::parse(config.payload);
        std::string key = payload["unique_id"].get<std::string>().substr(std::string("solwatch_HQ2042SIM01_").size());
        byKey[key] = payload;
        EXPECT_TRUE(names.insert(payload["name"]).second) << "two entities named " << payload["name"];
    }
    EXPECT_EQ(configs.size(), 14u);
    for (const Expected& e : table) {
        const json& config = byKey.at(e.key);
        EXPECT_EQ(config["name"], e.name) << e.key;
        auto member = [&config](const char* name) {
            return config.contains(name) ? config[name].get<std::string>() : std::string();
        };
        EXPECT_EQ(member("unit_of_measurement"), e.unit) << e.key;
        EXPECT_EQ(member("device_class"), e.deviceClass) << e.key;
        EXPECT_EQ(member("state_class"), e.stateClass) << e.key;
    }
}

}  // namespace
