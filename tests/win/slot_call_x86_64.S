/* uint64_t call_slot_win64(void* self, uint32_t slot, const uint64_t* words,
 *                          const uint64_t* vector_words, uint32_t count,
 *                          slot_call_report* report)
 * Calls virtual slot `slot` of `self` the way a Win64 caller does: `this` in
 * rcx, words[0..2] in rdx, r8, r9 and vector_words[0..2] in xmm1-xmm3 (the
 * caller has filled the half of each position that the callee must not read
 * with poison), words[3..count-1] on the stack above the 32-byte shadow area.
 * Every register the callee must preserve holds a known value across the
 * call; the report gives how far the callee left the stack pointer (0) and
 * which of those registers it changed (a bit each), and the low 32 bits of
 * xmm0, where a float result comes back. */
    .text
    .globl call_slot_win64
    .def call_slot_win64; .scl 2; .type 32; .endef
    .seh_proc call_slot_win64
call_slot_win64:
    pushq %rbx
    .seh_pushreg %rbx
    pushq %rsi
    .seh_pushreg %rsi
    pushq %rdi
    .seh_pushreg %rdi
    pushq %rbp
    .seh_pushreg %rbp
    pushq %r12
    .seh_pushreg %r12
    pushq %r13
    .seh_pushreg %r13
    pushq %r14
    .seh_pushreg %r14
    pushq %r15
    .seh_pushreg %r15
    /* 0-31 shadow area, 32-79 six stack arguments, 88 the report, 96 the
     * target; 8 pushes and 120 bytes keep rsp 16-byte aligned at the call. */
    subq $120, %rsp
    .seh_stackalloc 120
    .seh_endprologue

    movl 224(%rsp), %eax          /* count: entry rsp + 40 */
    movq 232(%rsp), %r10          /* report: entry rsp + 48 */
    movq %r10, 88(%rsp)
    movl $3, %r11d
1:
    cmpl %eax, %r11d
    jae 2f
    movq (%r8,%r11,8), %r10
    movq %r10, 8(%rsp,%r11,8)     /* 32 + 8 * (i - 3) */
    incl %r11d
    jmp 1b
2:
    movq (%rcx), %rax
    movl %edx, %edx
    movq (%rax,%rdx,8), %rax
    movq %rax, 96(%rsp)
    movq 0(%r9), %xmm1
    movq 8(%r9), %xmm2
    movq 16(%r9), %xmm3
    movq 0(%r8), %rdx
    movq 16(%r8), %r9
    movq 8(%r8), %r8

    movabsq $0x1111111111111111, %rbx
    movabsq $0x2222222222222222, %rsi
    movabsq $0x3333333333333333, %rdi
    movabsq $0x4444444444444444, %r12
    movabsq $0x5555555555555555, %r13
    movabsq $0x6666666666666666, %r14
    movabsq $0x7777777777777777, %r15
    movq %rsp, %rbp
    callq *96(%rsp)

    xorl %ecx, %ecx
    movabsq $0x1111111111111111, %r10
    cmpq %r10, %rbx
    je 3f
    orl $1, %ecx
3:
    movabsq $0x2222222222222222, %r10
    cmpq %r10, %rsi
    je 3f
    orl $2, %ecx
3:
    movabsq $0x3333333333333333, %r10
    cmpq %r10, %rdi
    je 3f
    orl $4, %ecx
3:
    movabsq $0x4444444444444444, %r10
    cmpq %r10, %r12
    je 3f
    orl $8, %ecx
3:
    movabsq $0x5555555555555555, %r10
    cmpq %r10, %r13
    je 3f
    orl $16, %ecx
3:
    movabsq $0x6666666666666666, %r10
    cmpq %r10, %r14
    je 3f
    orl $32, %ecx
3:
    movabsq $0x7777777777777777, %r10
    cmpq %r10, %r15
    je 3f
    orl $64, %ecx
3:
    movq %rsp, %rdx
    subq %rbp, %rdx
    movq %rbp, %rsp
    movq 88(%rsp), %r10
    movq %rdx, 0(%r10)
    movl %ecx, 8(%r10)
    movd %xmm0, 12(%r10)

    addq $120, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbp
    popq %rdi
    popq %rsi
    popq %rbx
    ret
    .seh_endproc
