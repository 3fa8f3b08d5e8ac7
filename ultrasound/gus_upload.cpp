// Copying sample data into the card's memory, byte by byte through the DRAM port or as DMA
// transfers. Either way the sample is followed by copies of its last byte, which the card's
// interpolation reads when a voice plays the final sample.
#include "common/pc_equates.h"
#include "platform/program/pc.h"
#include "ultrasound/gus_card.h"
#include "ultrasound/gus_player.h"

namespace ultrasound {

namespace {

uint16_t port(const GusCard& card, uint16_t offset) {
    return uint16_t(card.port_base + offset);
}

void poke_dram(const GusCard& card, uint32_t address, uint8_t value) {
    gus_write_register16(card, GF1_DRAM_ADDRESS_LOW, uint16_t(address));
    gus_write_register8(card, GF1_DRAM_ADDRESS_HIGH, uint8_t(address >> 16));
    pc::out8(port(card, GUS_DRAM_DATA), value);
}

uint32_t upload_by_ports(const GusCard& card, const uint8_t* bytes, uint16_t length,
                         uint32_t address) {
    uint32_t a = address;
    for (uint32_t i = 0; i < length; i += 2) {
        pc::cli();
        poke_dram(card, a, bytes[i]);
        a += 1;
        poke_dram(card, a, bytes[i + 1]);
        a += 1;
        pc::sti();
    }
    pc::cli();
    poke_dram(card, a, bytes[length - 1]);
    a += 1;
    pc::sti();
    return a;
}

bool is_16_bit_channel(uint8_t channel) {
    return channel >= 4;
}

void acknowledge_dma(const GusCard& card) {
    gus_read_register8(card, GF1_DMA_CONTROL);
    pc::in8(port(card, GUS_IRQ_STATUS));
    if (!is_16_bit_channel(card.dma_channel)) pc::out8(common::DMA_MASTER_CLEAR_8_BIT, 0);
}

void program_controller(uint8_t channel, uint32_t source, uint32_t count_bytes) {
    const common::DmaChannelPorts& d = common::DMA_CHANNEL_PORTS[channel];
    uint16_t address, count;
    if (is_16_bit_channel(channel)) {
        address = uint16_t(source >> 1);
        count = uint16_t(count_bytes / 2 - 1);
    } else {
        address = uint16_t(source);
        count = uint16_t(count_bytes - 1);
    }
    const uint8_t line = channel & 3;
    pc::out8(d.mask, uint8_t(line | 4));
    pc::out8(d.mode, uint8_t(DMA_MODE_SINGLE_READ | line));
    pc::out8(d.flip_flop_clear, 0);
    pc::out8(d.address, uint8_t(address));
    pc::out8(d.address, uint8_t(address >> 8));
    pc::out8(d.count, uint8_t(count));
    pc::out8(d.count, uint8_t(count >> 8));
    pc::out8(d.page, uint8_t(source >> 16));
    pc::out8(d.mask, line);
}

// The controller's current count, behind its byte flip-flop.
uint16_t read_count(const common::DmaChannelPorts& d) {
    pc::out8(d.flip_flop_clear, 0);
    const uint8_t low = pc::in8(d.count);
    return uint16_t(low | pc::in8(d.count) << 8);
}

// The transfer lasts as long as the card takes its bytes: the wait ends at terminal count,
// however long that is. Only a count that stands still for a while (no card, or a card whose
// latch names another channel) ends it early; the upload then goes on without the bytes.
void wait_for_terminal_count(uint8_t channel) {
    const common::DmaChannelPorts& d = common::DMA_CHANNEL_PORTS[channel];
    uint16_t last = read_count(d);
    for (uint32_t still = 0; still < DMA_STALL_POLLS;) {
        if (pc::in8(d.status) & d.terminal_count_bit) return;
        const uint16_t count = read_count(d);
        still = count == last ? still + 1 : 0;
        last = count;
    }
}

void transfer(const GusCard& card, uint32_t source, uint32_t address, uint32_t count_bytes) {
    const uint8_t channel = card.dma_channel & 7;
    const bool wide = is_16_bit_channel(channel);
    pc::cli();
    program_controller(channel, source, count_bytes);
    gus_write_register16(card, GF1_DMA_START, dma_start_value(address, wide));
    gus_write_register8(card, GF1_DMA_CONTROL,
                        uint8_t(DMA_CONTROL_START | (wide ? DMA_CONTROL_16_BIT_CHANNEL : 0)));
    pc::sti();
    wait_for_terminal_count(channel);
    acknowledge_dma(card);
}

uint32_t upload_by_dma(const GusCard& card, uint32_t source, uint16_t length, uint32_t address) {
    acknowledge_dma(card);
    const DmaPlan plan = plan_dma_upload(address, length);
    // The first part goes before the copies of the last byte are appended: a split upload
    // has them in its second transfer only.
    if (plan.count == 2) {
        const DmaTransfer& t = plan.transfers[0];
        transfer(card, source + t.source_offset, t.address, t.count);
    }
    uint8_t* bytes = pc::physical(source);
    bytes[length] = bytes[length - 1];
    bytes[length + 1] = bytes[length - 1];
    const DmaTransfer& last = plan.transfers[plan.count - 1];
    transfer(card, source + last.source_offset, last.address, last.count);
    return address + length + 2;
}

}  // namespace

// The card's DMA address counter stays within a 256 KB bank, so an upload that reaches into
// the next bank is split at the boundary.
DmaPlan plan_dma_upload(uint32_t address, uint16_t length) {
    constexpr uint32_t BANK_SHIFT = 18;
    DmaPlan plan{};
    uint32_t a = address, offset = 0, remaining = length;
    if (((a + length + 1) >> BANK_SHIFT) != (a >> BANK_SHIFT)) {
        const uint32_t boundary = ((a >> BANK_SHIFT) + 1) << BANK_SHIFT;
        const uint32_t first = boundary - a;
        plan.transfers[plan.count++] = DmaTransfer{a, 0, first};
        a = boundary;
        offset = first;
        remaining -= first;
    }
    plan.transfers[plan.count++] = DmaTransfer{a, offset, remaining + 2};
    return plan;
}

uint32_t gus_upload(const GusCard& card, uint32_t source, uint16_t length, uint32_t address) {
    if (length == 0) return address;
    if (card.dma_channel == 0) return upload_by_ports(card, pc::physical(source), length, address);
    return upload_by_dma(card, source, length, address);
}

}  // namespace ultrasound
