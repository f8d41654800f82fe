/*
 * Storage for the channel and sensor globals declared in the header. The run-phase bookkeeping
 * clears the totals, carries and channel filters in place, while the sensor filters are replaced
 * by assignment.
 */
#include "app/ChannelData.h"

PerChannelArray<double> gChanReading;
PerChannelArray<cFilter> gChanRateFilter;
PerChannelArray<double> gChanUser;
PerChannelArray<cFilter> gChanUserFilter;
PerChannelArray<double> gChanPower;
PerChannelArray<cFilter> gChanPowerFilter;
PerChannelArray<double> gChanDev;
PerChannelArray<double> gChanRatio;
PerChannelArray<cFilter> gChanRatioFilter;
PerChannelArray<double> gChanTotal;
PerChannelArray<double> gChanTotalCarry;
// ClearTotals sets every entry here to SteadySeconds() in the same step that zeroes gChanTotal, so
// a fresh total and its start time are always reset together.
PerChannelArray<double> gChanTotalSince;
PerChannelArray<int32_t> gChanExponent;

PerSensorArray<cFilter> gSensorEmissionFilter;
PerSensorArray<cFilter> gSensorLeakageFilter;
PerSensorArray<cFilter> gSensorPowerFilter;
PerSensorArray<cFilter> gSensorFilamentFilter;
PerSensorArray<cFilter> gSensorBiasFilter;
