/*
 * Recovers a calibration offset from its redundant, bitwise inverted copies:
 * agreedCalibrationValue() votes on the byte, and the two decoders turn it into tenths of a unit.
 * Too few copies, disagreement or a value out of range all give 0.
 */
#include "device/calibration.h"

uint8_t agreedCalibrationValue(const QByteArray &stored)
{
    if (stored.size() < Calibration::Copies)
        return 0;
    uint8_t copy[Calibration::Copies];
    for (int i = 0; i < Calibration::Copies; ++i)
        copy[i] = static_cast<uint8_t>(~static_cast<uint8_t>(stored.at(i)));

    int unequalPairs = 0;
    for (int i = 0; i < Calibration::Copies; ++i) {
        for (int j = i + 1; j < Calibration::Copies; ++j) {
            if (copy[i] != copy[j])
                ++unequalPairs;
        }
    }
    // One bad copy makes four unequal pairs; two bad copies make at least six.
    if (unequalPairs > 4)
        return 0;
    // At most one copy is bad now, so two of the first three must match: with 12, 7, 12, 12, 12
    // the third comparison finds 12.
    if (copy[0] == copy[1])
        return copy[0];
    if (copy[1] == copy[2])
        return copy[1];
    if (copy[0] == copy[2])
        return copy[0];
    return 0;
}

float decodeTempCalibration(const QByteArray &stored)
{
    const int value = agreedCalibrationValue(stored);
    if (value >= 1 && value <= 12)
        return static_cast<float>(value / 10.0);
    // Negative values count down from 0xFF: 0xFE is -0.1 and 0xF3 is -1.2.
    if (value >= 0xF3 && value <= 0xFE)
        return static_cast<float>(-(0xFF - value) / 10.0);
    return 0.0f;
}

float decodeHumiCalibration(const QByteArray &stored)
{
    // Two's complement here, unlike the temperature: 0xFE is -0.2.
    const int value = static_cast<int8_t>(agreedCalibrationValue(stored));
    if (value > 100 || value < -100)
        return 0.0f;
    return static_cast<float>(value / 10.0);
}
