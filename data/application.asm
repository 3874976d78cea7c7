; The Trelvin 2's application as the firmware image carries it: a stand-in of our own for the
; device's real firmware (which is not ours to ship). It does what the firmware does at start-up,
; read the LinkConfigRecord and set up the EUSART from it, and then echoes every byte it receives
; at those settings. With parity on (ProtocolCode bit 0) characters are 9 bits: the ninth is the
; even parity bit, or the odd one with ProtocolCode bit 1. A byte that arrives with a frame error
; or a wrong parity bit is not echoed.
;
; data/make_firmware.py assembles this with gpasm and places it at 0x0020 in firmware.bin.

        list    p=18f1320, r=dec
        errorlevel -302, -1301          ; SFRs are reached through the access bank
        #include <p18f1320.inc>

RECORD              equ 0x1D40          ; nine divisors, high byte first, then BaudCode, ProtocolCode
BAUD_CODE_OFFSET    equ 18
PROTOCOL_PARITY_ON  equ 0               ; ProtocolCode bits
PROTOCOL_PARITY_ODD equ 1
ADCON1_ALL_DIGITAL  equ 0x7F            ; RB1 (TX) and RB4 (RX) are also AN5 and AN6
BAUDCTL_16_BIT      equ (1 << BRG16)
TXSTA_ASYNC_HIGH    equ (1 << TXEN) | (1 << BRGH)
RCSTA_RECEIVE       equ (1 << SPEN) | (1 << CREN)
NINTH_BIT           equ 0               ; bit of `ninth` that holds the parity bit

        cblock  0x00
        baud_code
        protocol_code
        line_status
        received
        shifted
        ninth
        count
        endc

        org     0x0020
Start:
        clrf    TBLPTRU
        movlw   HIGH RECORD
        movwf   TBLPTRH
        movlw   LOW (RECORD + BAUD_CODE_OFFSET)
        movwf   TBLPTRL
        tblrd*+
        movff   TABLAT, baud_code
        tblrd*
        movff   TABLAT, protocol_code
        rlncf   baud_code, W            ; two bytes a divisor
        addlw   LOW RECORD
        movwf   TBLPTRL
        tblrd*+
        movff   TABLAT, SPBRGH
        tblrd*
        movff   TABLAT, SPBRG
        movlw   ADCON1_ALL_DIGITAL
        movwf   ADCON1
        bsf     TRISB, TRISB1
        bsf     TRISB, TRISB4
        movlw   BAUDCTL_16_BIT
        movwf   BAUDCTL
        ; Nine bits are chosen in the same write that enables the transmitter and the receiver:
        ; a receiver switched on in 8-bit mode takes its first character as 8 bits.
        movlw   TXSTA_ASYNC_HIGH
        btfsc   protocol_code, PROTOCOL_PARITY_ON
        iorlw   (1 << TX9)
        movwf   TXSTA
        movlw   RCSTA_RECEIVE
        btfsc   protocol_code, PROTOCOL_PARITY_ON
        iorlw   (1 << RX9)
        movwf   RCSTA

Echo:
        btfss   RCSTA, OERR
        bra     AwaitByte
        bcf     RCSTA, CREN             ; an overrun stops reception until CREN is cleared
        bsf     RCSTA, CREN
AwaitByte:
        btfss   PIR1, RCIF
        bra     Echo
        movff   RCSTA, line_status      ; RX9D and FERR of this byte: read before RCREG
        movff   RCREG, received
        btfsc   line_status, FERR
        bra     Echo                    ; a broken frame is dropped
        btfss   protocol_code, PROTOCOL_PARITY_ON
        bra     Send
        rcall   ParityBit
        movf    line_status, W
        xorwf   ninth, W
        andlw   (1 << RX9D)             ; RX9D is bit 0, as is NINTH_BIT
        bnz     Echo                    ; a wrong parity bit: dropped
        bcf     TXSTA, TX9D
        btfsc   ninth, NINTH_BIT
        bsf     TXSTA, TX9D
Send:
        btfss   PIR1, TXIF
        bra     Send
        movff   received, TXREG
        bra     Echo

; ninth bit 0 := the parity bit of `received`: its count of ones, plus one for odd parity,
; modulo two.
ParityBit:
        movff   received, shifted
        clrf    ninth
        movlw   8
        movwf   count
ParityNext:
        rrcf    shifted, F
        btfsc   STATUS, C
        incf    ninth, F
        decfsz  count, F
        bra     ParityNext
        btfsc   protocol_code, PROTOCOL_PARITY_ODD
        incf    ninth, F
        return

        end
