// The two builds of the serial port layer. The door's build has the UART, FOSSIL and extended
// INT 14h layers behind a 45-operation port object, a 36-slot registry and transmit bursts. The
// door test program's older build (compiled with TV_PORT_UART_ONLY) has the UART layer alone
// behind a 39-operation object, a 32-slot registry and one byte per transmit interrupt. The same
// sources make both; each build lives in its own inline namespace, so the two can meet in one
// program without clashing.
#pragma once

#if defined(TV_PORT_UART_ONLY)
#define TV_PORT_BUILD uart_only_build
#else
#define TV_PORT_BUILD door_build
#endif

namespace tv::door::inline TV_PORT_BUILD {

#if defined(TV_PORT_UART_ONLY)
inline constexpr int kRegistrySlots = 32;
inline constexpr bool kTransmitBursts = false;
inline constexpr bool kDriverLayers = false;
#else
inline constexpr int kRegistrySlots = 36;
inline constexpr bool kTransmitBursts = true;
inline constexpr bool kDriverLayers = true;
#endif

}  // namespace tv::door::inline TV_PORT_BUILD
