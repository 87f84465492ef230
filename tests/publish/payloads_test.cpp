// The pure parts of publishing: keys, values, state objects, topics, broker
// addresses, the info and discovery payloads.
#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dumper/history_records.h"
#include "identity/device_info.h"
#include "publish/device_payloads.h"
#include "publish/json_key.h"
#include "publish/mqtt_settings.h"
#include "publish/state_message.h"
#include "publish/topics.h"

namespace {

using namespace tessline;
using nlohmann::json;

// Sets TZ while it lives.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        const char* old = ::getenv("TZ");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneScope() {
        hadOld_ ? ::setenv("TZ", old_.c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool hadOld_;
    std::string old_;
};

Identity simIdentity(const std::string& serial = "HQ2042SIM01") {
    return Identity{"Caldane Energy", "SolarUnit 100|15", serial, "1.16", 0xA042};
}

// Live columns, the total record and two day records, as the dump gives them.
std::vector<TableColumn> fullColumns() {
    std::vector<TableColumn> columns = {{"Timestamp"}, {"State"}, {"Ibat[A]"}, {"Light[%]"}, {"RtcTime"}};
    columns.push_back({"Yield_user[kWh]", kHistoryTotal});
    columns.push_back({"#Days", kHistoryTotal});
    for (int day = 0; day < 2; ++day) {
        columns.push_back({"Day" + std::to_string(day) + "Yield[kWh]", day});
        columns.push_back({"Day" + std::to_string(day) + "Day#", day});
    }
    return columns;
}

TEST(JsonKey, FollowsTheNamingRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"Ibat[A]", "ibat_a"},          {"Temp[C]", "temp_c"},     {"Light[%]", "light_pct"},
        {"State", "state"},             {"Yield[kWh]", "yield_kwh"}, {"#Days", "days"},
        {"Err[0]", "err_0"},            {"Day#", "day"},           {"Yield_user[kWh]", "yield_user_kwh"},
        {"Custom State", "customstate"}, {"rtcTonExpected", "rtctonexpected"}, {"[V]", "v"},
        {"#", "column"},               {"Ppnl[W]x", "ppnlwx"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonKey(c.first), c.second) << c.first;
}

TEST(StateMessage, CellsKeepTheCsvText) {
    const std::pair<const char*, const char*> cases[] = {
        {"-", "null"},          {"\"BULK\"", "\"BULK\""}, {"4.20", "4.20"}, {"-7.0", "-7.0"},
        {"0", "0"},             {"\"12:30\"", "\"12:30\""}, {"nan", "\"nan\""}, {"-inf", "\"-inf\""},
        {"007", "\"007\""},     {"1.", "\"1.\""},         {"\"", "\"\\\"\""}, {"2e3", "2e3"},
    };
    for (const auto& c : cases) EXPECT_EQ(cellJson(c.first), c.second) << c.first;
    EXPECT_NO_THROW(json::parse(cellJson("\"\xff\xfe\"")));  // not UTF-8: replaced, not thrown
}

TEST(StateMessage, IsoTimeCarriesTheOffset) {
    {
        ZoneScope zone("UTC0");
        EXPECT_EQ(isoLocalTime(1796692380), "2026-12-08T01:13:00+00:00");
    }
    ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(isoLocalTime(1796692380), "2026-12-08T02:13:00+01:00");
    EXPECT_EQ(isoLocalTime(1782000000), "2026-06-21T02:00:00+02:00");
}

TEST(StateMessage, LiveColumnsFlatHistoryNested) {
    ZoneScope zone("UTC0");
    StateMessageBuilder builder(fullColumns());
    TableRow row{1796692380,
                 {"\"Tue Dec  8 01:13:00 2026\"", "\"FLOAT\"", "4.20", "-", "\"12:30\"", "456.78", "45", "10.00", "44",
                  "10.10", "-"}};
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
    EXPECT_TRUE(json::parse(builder.build(TableRow{0, {"x"}}))["history"]["days"][1]["day"].is_null());
}

TEST(StateMessage, ChannelsVariantHasNoHistoryObject) {
    StateMessageBuilder builder({{"Vout"}, {"Temp"}});
    json state = json::parse(builder.build(TableRow{5, {"13.450", "25.3"}}));
    EXPECT_EQ(state["vout"], 13.45);
    EXPECT_EQ(state["time"], 5);
    EXPECT_FALSE(state.contains("history"));
}

TEST(Topics, ExpandLikeTheOutputTemplateButStayOneLevel) {
    EXPECT_EQ(expandTopic("solwatch/%s", simIdentity()), "solwatch/HQ2042SIM01");
    EXPECT_EQ(expandTopic("site/%m/%v/%x%", simIdentity()), "site/SolarUnit 100|15/1.16/%x%");
    EXPECT_EQ(expandTopic("a/%s", simIdentity("x/+#%s")), "a/x___%s");
    EXPECT_EQ(expandTopic("a/%s", simIdentity("")), "a/unknown");
    EXPECT_EQ(discoveryNodeId(simIdentity("HQ 20/42-a_b")), "solwatch_HQ_20_42-a_b");
    for (const char* bad : {"", "a/+", "a/#", "/a", "a/"}) EXPECT_NE(topicPatternProblem(bad), "") << bad;
    EXPECT_EQ(topicPatternProblem("solwatch/%s"), "");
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
                            "mqtt://host/topic", "mqtt://@host", "mqtt://[::1", "mqtt://[::1]x"})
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
    EXPECT_THROW(checkMqttSettings(with([](MqttSettings& s) {
                     s.broker.tls = true;
                     s.caFile = "/nonexistent/ca.crt";
                 })),
                 std::invalid_argument);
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

}  // namespace
