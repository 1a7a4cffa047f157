#include <QtTest>

#include <cmath>

#include "data/conversions.h"

class ConversionsTest : public QObject
{
    Q_OBJECT
private slots:
    void rawWords_data();
    void rawWords();
    void dewPointValues_data();
    void dewPointValues();
    void fahrenheit();
    void accelerometer_data();
    void accelerometer();
    void streamRanges_data();
    void streamRanges();
    void liveClamps_data();
    void liveClamps();
};

void ConversionsTest::rawWords_data()
{
    QTest::addColumn<bool>("humidity");
    QTest::addColumn<quint32>("raw");
    QTest::addColumn<float>("offset");
    QTest::addColumn<double>("expected");

    QTest::newRow("temperature raw 0") << false << 0u << 0.0f << -46.85;
    QTest::newRow("temperature raw 65535") << false << 65535u << 0.0f << 128.867;
    QTest::newRow("temperature offset added") << false << 0u << 1.2f << -45.65;
    QTest::newRow("temperature negative offset") << false << 32768u << -0.5f << 40.51;
    QTest::newRow("humidity raw 0") << true << 0u << 0.0f << -6.0;
    QTest::newRow("humidity raw 65535") << true << 65535u << 0.0f << 118.998;
    QTest::newRow("humidity offset added") << true << 32768u << -10.0f << 46.5;
    // Packed humidity codes reach past full scale; the value is not clipped here.
    QTest::newRow("humidity beyond full scale") << true << 4095u * 64 << 0.0f << 493.8779;
}

void ConversionsTest::rawWords()
{
    QFETCH(bool, humidity);
    QFETCH(quint32, raw);
    QFETCH(float, offset);
    QFETCH(double, expected);
    const float value = humidity ? rawToHumidity(raw, offset) : rawToCelsius(raw, offset);
    QVERIFY2(qAbs(double(value) - expected) < 5e-4, qPrintable(QString::number(value, 'f', 5)));
}

void ConversionsTest::dewPointValues_data()
{
    QTest::addColumn<float>("temperature");
    QTest::addColumn<float>("humidity");
    QTest::addColumn<double>("expected");

    QTest::newRow("20 C 50 %") << 20.0f << 50.0f << 9.2611;
    QTest::newRow("100 % at 20 C") << 20.0f << 100.0f << 20.0;
    QTest::newRow("100 % at -10 C") << -10.0f << 100.0f << -10.0;
    QTest::newRow("100 % at 35.5 C") << 35.5f << 100.0f << 35.5;
}

void ConversionsTest::dewPointValues()
{
    QFETCH(float, temperature);
    QFETCH(float, humidity);
    QFETCH(double, expected);
    QVERIFY(qAbs(double(dewPoint(temperature, humidity)) - expected) < 1e-3);
}

void ConversionsTest::fahrenheit()
{
    QCOMPARE(celsiusToFahrenheit(25.0f), 77.0f);
    QCOMPARE(celsiusToFahrenheit(-40.0f), -40.0f);
    QCOMPARE(fahrenheitToCelsius(212.0f), 100.0f);
    QCOMPARE(fahrenheitToCelsius(celsiusToFahrenheit(21.37f)), 21.37f);
}

void ConversionsTest::accelerometer_data()
{
    QTest::addColumn<quint16>("word");
    QTest::addColumn<float>("g");

    QTest::newRow("0xFF00 is -256") << quint16(0xFF00) << -1.0f;
    QTest::newRow("256") << quint16(0x0100) << 1.0f;
    QTest::newRow("most negative") << quint16(0x8000) << -128.0f;
    QTest::newRow("zero") << quint16(0) << 0.0f;
}

void ConversionsTest::accelerometer()
{
    QFETCH(quint16, word);
    QFETCH(float, g);
    QCOMPARE(accelCountsToG(qint16(word)), g);
}

void ConversionsTest::streamRanges_data()
{
    QTest::addColumn<bool>("humidity");
    QTest::addColumn<float>("value");
    QTest::addColumn<bool>("stored");

    QTest::newRow("T exactly 80") << false << 80.0f << true;
    QTest::newRow("T above 80") << false << 80.01f << false;
    QTest::newRow("T exactly -30") << false << -30.0f << false;
    QTest::newRow("T just above -30") << false << -29.99f << true;
    QTest::newRow("RH exactly 0") << true << 0.0f << false;
    QTest::newRow("RH exactly 100") << true << 100.0f << false;
    QTest::newRow("RH 0.01") << true << 0.01f << true;
    QTest::newRow("RH 99.99") << true << 99.99f << true;
}

void ConversionsTest::streamRanges()
{
    QFETCH(bool, humidity);
    QFETCH(float, value);
    QFETCH(bool, stored);
    QCOMPARE(humidity ? streamHumidityInRange(value) : streamTemperatureInRange(value), stored);
}

void ConversionsTest::liveClamps_data()
{
    QTest::addColumn<bool>("humidity");
    QTest::addColumn<float>("value");
    QTest::addColumn<float>("clamped");

    QTest::newRow("T 105 -> 100") << false << 105.0f << 100.0f;
    QTest::newRow("T -41 -> -40") << false << -41.0f << -40.0f;
    QTest::newRow("T 22.5 kept") << false << 22.5f << 22.5f;
    QTest::newRow("RH -2 -> 0") << true << -2.0f << 0.0f;
    QTest::newRow("RH 101 -> 100") << true << 101.0f << 100.0f;
    QTest::newRow("RH 55 kept") << true << 55.0f << 55.0f;
}

void ConversionsTest::liveClamps()
{
    QFETCH(bool, humidity);
    QFETCH(float, value);
    QFETCH(float, clamped);
    QCOMPARE(humidity ? clampLiveHumidity(value) : clampLiveTemperature(value), clamped);
}

QTEST_APPLESS_MAIN(ConversionsTest)
#include "tst_conversions.moc"
