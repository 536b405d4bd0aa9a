#include "sim/chipi2c.h"

I2CSlaveChip::I2CSlaveChip(const SimChipContext& context) : SimChip(context) {}

void I2CSlaveChip::PowerUp(SimTime) {
  phase = Phase::kIdle;
  sdaLow = false;
  sendAfterAck = false;
}

void I2CSlaveChip::OnLines(const SimLines& in, const SimLines& before, SimTime now) {
  if (!in.power) return;
  // Both wires in one step: a slave sees SDA settle before SCL rises and
  // after it falls, so such a step never makes a START or a STOP.
  if (!before.clock && in.clock) {
    ClockRose(in.data);
  } else if (before.clock && !in.clock) {
    ClockFell(now);
  } else if (in.clock && before.data != in.data) {
    if (!in.data) {
      OnStart(now);
      phase = Phase::kReceive;
      firstByte = true;
      bits = 0;
      shift = 0;
      sdaLow = false;
      sendAfterAck = false;
    } else {
      OnStop(now);
      phase = Phase::kIdle;
      sdaLow = false;
      sendAfterAck = false;
    }
  }
}

void I2CSlaveChip::ClockRose(bool sda) {
  switch (phase) {
    case Phase::kReceive:
      if (bits < 8) {
        shift = static_cast<uint8_t>((shift << 1) | (sda ? 1 : 0));
        ++bits;
      }
      break;
    case Phase::kMasterAck:
      masterAck = !sda;
      break;
    default:
      break;
  }
}

void I2CSlaveChip::ClockFell(SimTime now) {
  switch (phase) {
    case Phase::kReceive:
      if (bits == 8) {
        const bool ack = firstByte ? OnAddressByte(shift, now) : OnWriteByte(shift, now);
        firstByte = false;
        if (ack) {
          sdaLow = true;
          phase = Phase::kAckOut;
        } else {
          // Not for us, or refused: stay off the bus until the next condition.
          sendAfterAck = false;
          phase = Phase::kIgnore;
        }
      }
      break;
    case Phase::kAckOut:
      sdaLow = false;
      bits = 0;
      shift = 0;
      if (sendAfterAck) {
        sendAfterAck = false;
        BeginSendByte(now);
      } else {
        phase = Phase::kReceive;
      }
      break;
    case Phase::kSend:
      if (++sendBit < 8) {
        sdaLow = ((sending >> (7 - sendBit)) & 1) == 0;
      } else {
        sdaLow = false;
        masterAck = false;
        phase = Phase::kMasterAck;
      }
      break;
    case Phase::kMasterAck:
      OnMasterAck(masterAck, now);
      if (masterAck)
        BeginSendByte(now);
      else
        phase = Phase::kIgnore;
      break;
    default:
      break;
  }
}

void I2CSlaveChip::BeginSendByte(SimTime now) {
  sending = NextReadByte(now);
  sendBit = 0;
  sdaLow = (sending & 0x80) == 0;
  phase = Phase::kSend;
}
